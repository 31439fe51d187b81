import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A conversation without tasks: the invitation and the example requests,
// which fill the composer and send nothing.
Flickable {
    objectName: "emptyHome"
    contentHeight: column.implicitHeight + 48
    clip: true
    ColumnLayout {
        id: column
        width: parent.width
        spacing: 24
        Item { Layout.preferredHeight: 32 }
        Label { text: "What should I do?"; font.pixelSize: 26; font.bold: true; Layout.alignment: Qt.AlignHCenter }
        Label { text: app.invitation; textFormat: Text.PlainText; color: theme.secondaryText; wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter; Layout.maximumWidth: 420; Layout.alignment: Qt.AlignHCenter }
        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 8
            Layout.maximumWidth: 600
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: app.examples
                delegate: ToviButton {
                    required property string modelData
                    objectName: "example"
                    kind: "neutral"
                    font.weight: Font.Normal
                    text: modelData
                    Layout.fillWidth: true
                    Layout.minimumHeight: 48
                    Accessible.description: "Puts this request in the text field"
                    onClicked: app.chooseExample(modelData)
                }
            }
        }
    }
}
