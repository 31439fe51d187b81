import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A radio-style choice: the whole row is the target.
ItemDelegate {
    id: choice
    property string title
    property string caption
    property bool selected
    Layout.fillWidth: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: selected
    contentItem: RowLayout {
        spacing: 12
        Label { text: choice.selected ? "\u25C9" : "\u25CB"; font.pixelSize: 15; color: choice.selected ? theme.indigoText : theme.secondaryText
                Accessible.ignored: true }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label { text: choice.title; textFormat: Text.PlainText; font.weight: Font.Medium }
            Label { text: choice.caption; textFormat: Text.PlainText; font.pixelSize: 12; color: theme.secondaryText; wrapMode: Text.Wrap
                    Layout.fillWidth: true }
        }
    }
}
