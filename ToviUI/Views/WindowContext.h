#pragma once
// What every window's QML reads besides its own objects: the shared look as
// `theme` and the assistant's name as `assistantName`.
class QQmlContext;

namespace ToviUI {

void exposeShared(QQmlContext& context);

}  // namespace ToviUI
