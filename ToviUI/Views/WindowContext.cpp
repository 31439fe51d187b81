/*
 * Binds the shared look and the assistant's name into one QML context and registers the icon type,
 * which QML using these names needs before it loads.
 */
#include "ToviUI/Views/WindowContext.h"

#include <QQmlContext>
#include <QString>
#include <string>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Views/IconItem.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {

void exposeShared(QQmlContext& context) {
    ThemeBridge::expose(context);
    IconItem::registerType();
    context.setContextProperty(QStringLiteral("assistantName"),
                               QString::fromStdString(std::string(ToviPlatform::AssistantName::display)));
}

}  // namespace ToviUI
