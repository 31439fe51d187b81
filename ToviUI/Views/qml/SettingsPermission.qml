import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One privacy permission: what it is for, its state and the buttons at the
// right edge; where the card is too narrow, the buttons go under the texts.
GridLayout {
    id: row
    property var permission
    // Asked to request the permission or open its settings.
    property var target
    readonly property bool stacked: width > 0 && width + 0.5 < texts.Layout.minimumWidth + columnSpacing + state.implicitWidth
    columns: stacked ? 1 : 2
    Layout.fillWidth: true
    Layout.minimumWidth: texts.Layout.minimumWidth
    Layout.topMargin: 8
    Layout.bottomMargin: 8
    columnSpacing: 12
    rowSpacing: 8
    ColumnLayout {
        id: texts
        Layout.fillWidth: true
        Layout.minimumWidth: 140
        spacing: 4
        RowLayout {
            spacing: 8
            Label { text: row.permission.title; textFormat: Text.PlainText; font.weight: Font.Medium }
            Label { visible: row.permission.badge !== ""; text: row.permission.badge; textFormat: Text.PlainText
                    font.pixelSize: 12; color: row.permission.badgeIsFailure ? theme.fail : theme.secondaryText }
        }
        Label { text: row.permission.purpose; textFormat: Text.PlainText; font.pixelSize: 12; color: theme.secondaryText
                wrapMode: Text.Wrap; Layout.fillWidth: true }
        Label { visible: row.permission.path !== ""; text: row.permission.path; textFormat: Text.PlainText; font.pixelSize: 11
                color: theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
    RowLayout {
        id: state
        spacing: 12
        Layout.minimumWidth: implicitWidth
        Layout.alignment: (row.stacked ? Qt.AlignLeft : Qt.AlignRight) | Qt.AlignVCenter
        RowLayout { objectName: "allowed_" + row.permission.kind; visible: row.permission.allowed; spacing: 5
                    SymbolMark { name: "checkmark.circle.fill"; color: theme.okText }
                    Label { text: "Allowed"; color: theme.okText; font.weight: Font.Medium } }
        PlainButton { visible: row.permission.offersAllow; text: "Allow"; highlighted: true
                 objectName: "allow_" + row.permission.kind
                 Accessible.name: "Allow " + row.permission.title
                 onClicked: row.target.requestPermission(row.permission.kind) }
        PlainButton { visible: row.permission.offersOpen; text: "Open Settings"
                 objectName: "open_" + row.permission.kind
                 Accessible.name: "Open " + row.permission.title + " settings"
                 onClicked: row.target.openPermissionSettings(row.permission.kind) }
    }
}
