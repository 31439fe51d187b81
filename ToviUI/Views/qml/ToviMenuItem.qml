import QtQuick
import QtQuick.Controls

// A menu item that shows its action's shortcut at its right edge.
MenuItem {
    id: item
    readonly property string shortcutText: item.action && item.action.shortcut ? String(item.action.shortcut) : ""
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding
                            + (shortcutText !== "" ? keys.implicitWidth + 32 : 0))
    Label {
        id: keys
        objectName: "menuShortcut"
        visible: item.shortcutText !== ""
        text: item.shortcutText
        textFormat: Text.PlainText
        color: item.enabled ? theme.secondaryText : theme.faded(theme.secondaryText, 0.6)
        anchors.right: parent.right
        anchors.rightMargin: item.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
}
