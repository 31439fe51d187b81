#pragma once
// What every floating panel of the app is: a frameless tool window above
// other windows that never takes the focus (and, for the ones clicks pass
// through, takes no input), on a clear background, its QML root sized to it.
#include <QQuickView>
#include <QString>

#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {

void makeOverlayPanel(QQuickView& view, const QString& title, bool passesClicks);
// The window's geometry at `frame`, rounded to whole points.
void setWindowFrame(QWindow& window, const Rect& frame);

}  // namespace ToviUI
