#pragma once
// The one main window as the rest of the app uses it: bring it to the front
// (opening it again when it was closed) and ask whether it is key. The
// window layer implements the primitives; the rules are here.
#include <string_view>

namespace ToviUI {

class MainWindow {
public:
    virtual ~MainWindow() = default;

    // Posted with no sender and no details when the window's content enters
    // a window and whenever that window becomes or resigns key.
    static constexpr std::string_view keyChangedNotification = "ToviMainWindowKeyChanged";
    // The identifier of the main window's scene.
    static constexpr std::string_view sceneIdentifier = "main";

    // Activates the app; then brings the captured window back and makes it
    // key, or else opens the scene again through the captured action.
    void show();
    // True when the captured window is key, visible and not miniaturized and
    // the app is active.
    [[nodiscard]] bool isKey() const;

protected:
    virtual void activateApp() = 0;
    [[nodiscard]] virtual bool isAppActive() const = 0;
    // Whether a window hosts the main window's content now.
    [[nodiscard]] virtual bool hasWindow() const = 0;
    [[nodiscard]] virtual bool windowIsKey() const = 0;
    [[nodiscard]] virtual bool windowIsVisible() const = 0;
    [[nodiscard]] virtual bool windowIsMiniaturized() const = 0;
    virtual void deminiaturizeWindow() = 0;
    virtual void makeWindowKeyAndFront() = 0;
    // Calls the captured open-window action with the identifier; false when
    // none was captured yet.
    virtual bool openWindow(std::string_view identifier) = 0;
};

}  // namespace ToviUI
