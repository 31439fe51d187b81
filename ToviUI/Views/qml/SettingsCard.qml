import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A titled group of settings rows on a rounded card.
ColumnLayout {
    id: card
    property string title
    default property alias rows: column.data
    Layout.fillWidth: true
    spacing: 10
    Label { visible: card.title !== ""; text: card.title; textFormat: Text.PlainText; font.pixelSize: 14; font.bold: true
            Accessible.role: Accessible.Heading }
    Rectangle {
        objectName: "settingsCard"
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 8
        radius: 12
        color: theme.cardFill
        border.color: theme.cardBorder
        ColumnLayout {
            id: column
            anchors.left: parent.left; anchors.right: parent.right; anchors.top: parent.top
            anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.topMargin: 4
            spacing: 0
        }
    }
}
