import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of a settings card: title and detail on the left, a control on
// the right.
RowLayout {
    id: line
    property string title
    property string detail
    default property alias control: slot.data
    Layout.fillWidth: true
    Layout.minimumHeight: 26
    Layout.topMargin: 12
    Layout.bottomMargin: 12
    spacing: 16
    ColumnLayout {
        Layout.fillWidth: true
        Layout.minimumWidth: 140
        spacing: 3
        Label { text: line.title; textFormat: Text.PlainText; font.weight: Font.Medium; Layout.fillWidth: true; wrapMode: Text.Wrap }
        Label { visible: line.detail !== ""; text: line.detail; textFormat: Text.PlainText; font.pixelSize: 12; color: theme.secondaryText
                wrapMode: Text.Wrap; Layout.fillWidth: true }
        Accessible.name: line.title
        Accessible.description: line.detail
    }
    RowLayout { id: slot; spacing: 8 }
}
