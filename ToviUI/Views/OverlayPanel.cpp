/*
 * Turns a plain QQuickView into a floating panel and places windows on whole coordinates; both
 * functions work only on the window handed to them and keep no state.
 */
#include "ToviUI/Views/OverlayPanel.h"

#include <cmath>

namespace ToviUI {

void makeOverlayPanel(QQuickView& view, const QString& title, bool passesClicks, ToviPlatform::AppWindowRole role) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (passesClicks) flags |= Qt::WindowTransparentForInput;
    view.setFlags(flags);
    view.setColor(Qt::transparent);
    view.setTitle(title);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    if (role != ToviPlatform::AppWindowRole::other)
        view.setProperty(windowRoleProperty,
                         QString::fromUtf8(ToviPlatform::rawValue(role).data(),
                                           static_cast<qsizetype>(ToviPlatform::rawValue(role).size())));
}

void setWindowFrame(QWindow& window, const Rect& frame) {
    // Each value is rounded on its own: x 10.4 with width 20.4 gives 10 and 20, a right edge at
    // 30, not 31.
    window.setGeometry(static_cast<int>(std::lround(frame.minX())), static_cast<int>(std::lround(frame.minY())),
                       static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height())));
}

}  // namespace ToviUI
