import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One privacy permission: what it is for, its state and the buttons.
RowLayout {
    id: row
    property var permission
    // Asked to request the permission or open its settings.
    property var target
    Layout.fillWidth: true
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    spacing: 12
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            spacing: 8
            Label { text: row.permission.title; textFormat: Text.PlainText; font.weight: Font.Medium }
            Label { visible: row.permission.badge !== ""; text: row.permission.badge; textFormat: Text.PlainText
                    font.pixelSize: 12; color: row.permission.badgeIsFailure ? theme.fail : theme.secondaryText }
        }
        Label { text: row.permission.purpose; textFormat: Text.PlainText; font.pixelSize: 12; color: theme.secondaryText }
        Label { visible: row.permission.path !== ""; text: row.permission.path; textFormat: Text.PlainText; font.pixelSize: 11
                color: theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
    Label { visible: row.permission.allowed; text: "\u2714 Allowed"; color: theme.okText; font.weight: Font.Medium }
    Button { visible: row.permission.offersAllow; text: "Allow"; highlighted: true
             objectName: "allow_" + row.permission.kind
             Accessible.name: "Allow " + row.permission.title
             onClicked: row.target.requestPermission(row.permission.kind) }
    Button { visible: row.permission.offersOpen; text: "Open Settings"
             Accessible.name: "Open " + row.permission.title + " settings"
             onClicked: row.target.openPermissionSettings(row.permission.kind) }
}
