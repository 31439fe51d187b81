#pragma once
// What every window's QML reads besides its own objects: the shared look as
// `theme`, the assistant's name as `assistantName`, and the app's icons
// (`Icon` of Tovi.Views 1.0, IconItem.h).
class QQmlContext;

namespace ToviUI {

void exposeShared(QQmlContext& context);

}  // namespace ToviUI
