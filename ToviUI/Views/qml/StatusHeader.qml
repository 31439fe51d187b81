import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The agent's status over the conversation: the presence orb, or while
// the agent is idle the model server's state as a spinner or a dot, then
// the one-line status and the model answering under it.
RowLayout {
    id: header
    objectName: "statusHeader"
    spacing: 12
    Item {
        Layout.preferredWidth: 30
        Layout.preferredHeight: 30
        PresenceOrb { objectName: "headerOrb"; size: 30; opacity: app.headerIndicator === "presence" ? 1 : 0 }
        ToviSpinner { objectName: "headerSpinner"; size: 14; anchors.centerIn: parent
                      opacity: app.headerIndicator === "spinner" ? 1 : 0 }
        Rectangle {
            objectName: "headerDot"
            anchors.centerIn: parent
            width: 10; height: 10; radius: 5
            color: app.headerIndicator === "problem" ? theme.fail : theme.warn
            opacity: app.headerIndicator === "problem" || app.headerIndicator === "warning" ? 1 : 0
        }
    }
    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: app.modelLabel !== "" ? app.status + ", " + app.modelLabel : app.status
        Label {
            objectName: "statusText"
            text: app.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: theme.body
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            // A changed status comes in by a short fade (none where nothing moves).
            onTextChanged: if (orb.animated) fadeIn.restart()
            NumberAnimation on opacity { id: fadeIn; running: false; from: 0.3; to: 1; duration: theme.snap }
        }
        Label {
            objectName: "modelLabel"
            visible: app.modelLabel !== ""
            text: app.modelLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: theme.caption
            color: theme.secondaryText
            Layout.fillWidth: true
        }
    }
}
