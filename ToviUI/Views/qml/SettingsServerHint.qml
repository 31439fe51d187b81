import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// How the own model server comes up, under a failed test.
ColumnLayout {
    id: hint
    property bool copied: false
    spacing: 4
    Label { visible: modelForm.sharedServer; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 11; color: theme.secondaryText
            Layout.fillWidth: true
            text: assistantName + "'s model server is run by whoever gave you " + assistantName + ". " + assistantName + " connects by itself when it is on." }
    Label { visible: !modelForm.sharedServer; text: "Start the server and open its tunnel in Terminal."; font.pixelSize: 11
            color: theme.secondaryText }
    RowLayout {
        visible: !modelForm.sharedServer
        spacing: 6
        TextEdit { text: modelForm.serverCommand; readOnly: true; selectByMouse: true; font.family: "monospace"; font.pixelSize: 12
                   color: theme.text; selectionColor: theme.selectionFill; selectedTextColor: theme.text }
        ToviButton { objectName: "copyCommand"; compact: true; text: hint.copied ? "Copied" : "Copy"
                 symbol: hint.copied ? "checkmark" : ""
                 ToolTip.visible: hovered; ToolTip.text: "Copy"
                 Accessible.name: hint.copied ? "Copied" : "Copy command"
                 onClicked: { modelForm.copyServerCommand(); hint.copied = true } }
    }
}
