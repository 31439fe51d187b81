/*
 * Builds two rules on the window layer's primitives, asking hasWindow() first so that the other
 * window calls run only with a window.
 */
#include "ToviUI/State/MainWindow.h"

namespace ToviUI {

void MainWindow::show() {
    activateApp();
    if (hasWindow()) {
        if (windowIsMiniaturized()) deminiaturizeWindow();
        makeWindowKeyAndFront();
        return;
    }
    (void)openWindow(sceneIdentifier);
}

bool MainWindow::isKey() const {
    return hasWindow() && windowIsKey() && windowIsVisible() && !windowIsMiniaturized() && isAppActive();
}

}  // namespace ToviUI
