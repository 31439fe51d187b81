#pragma once
// What every floating panel of the app is: a frameless tool window above
// other windows that never takes the focus (and, for the ones clicks pass
// through, takes no input), on a clear background, its QML root sized to it.
#include <QQuickView>
#include <QString>

#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {

// The window properties that tell the app's own-window list what a panel
// is: its role ("bar", "readingCard"; none: another window) and, for the
// bar, whether it is summoned.
inline constexpr const char* windowRoleProperty = "toviWindowRole";
inline constexpr const char* summonedProperty = "toviSummoned";

void makeOverlayPanel(QQuickView& view, const QString& title, bool passesClicks,
                      ToviPlatform::AppWindowRole role = ToviPlatform::AppWindowRole::other);
// The window's geometry at `frame`, rounded to whole points.
void setWindowFrame(QWindow& window, const Rect& frame);

}  // namespace ToviUI
