import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A modal alert: its message, its informative text and OK, which the
// keyboard starts on; Return, Escape and closing the window dismiss it.
ApplicationWindow {
    id: window
    objectName: "alertWindow"
    title: assistantName
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 420
    height: column.implicitHeight + 40
    minimumWidth: 320
    visible: false
    onClosing: shownAlert.dismiss()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        Label {
            objectName: "alertMessage"
            text: shownAlert.message
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: theme.body
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "alertInfo"
            text: shownAlert.info
            textFormat: Text.PlainText
            color: theme.secondaryText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ToviButton {
            objectName: "alertOK"
            text: "OK"
            kind: "affirm"
            isDefault: true
            focus: true
            Layout.alignment: Qt.AlignRight
            onClicked: shownAlert.dismiss()
            Keys.onReturnPressed: shownAlert.dismiss()
            Keys.onEnterPressed: shownAlert.dismiss()
            Keys.onEscapePressed: shownAlert.dismiss()
        }
    }
}
