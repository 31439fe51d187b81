import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The conversation: the status, the tasks with their steps (or the empty
// page with example requests) and the dock at the bottom.
Item {
    objectName: "conversationPage"
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label { objectName: "statusHeader"; text: app.status; textFormat: Text.PlainText; elide: Text.ElideRight
                padding: 8; Layout.fillWidth: true }
        ListView {
            id: taskList
            objectName: "taskList"
            visible: app.tasks.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            model: app.tasks
            onCountChanged: positionViewAtEnd()
            delegate: Pane {
                required property var modelData
                width: ListView.view.width
                ColumnLayout {
                    width: parent.width
                    spacing: 4
                    Label { text: modelData.text; textFormat: Text.PlainText; font.bold: true; wrapMode: Text.Wrap
                            Layout.fillWidth: true }
                    Repeater {
                        model: modelData.steps
                        delegate: Label { required property string modelData
                                          text: modelData; textFormat: Text.PlainText; wrapMode: Text.Wrap
                                          opacity: 0.8; Layout.fillWidth: true }
                    }
                    Label { visible: modelData.state === "running" && modelData.progress !== ""
                            text: modelData.progress; textFormat: Text.PlainText; opacity: 0.6; font.italic: true }
                    TextEdit { visible: modelData.reply !== ""; text: modelData.reply; textFormat: TextEdit.PlainText
                               readOnly: true; selectByMouse: true; wrapMode: TextEdit.Wrap; Layout.fillWidth: true }
                }
            }
        }
        EmptyHome { visible: app.tasks.length === 0; Layout.fillWidth: true; Layout.fillHeight: true }
        BottomDock { Layout.fillWidth: true }
    }
}
