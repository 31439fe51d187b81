import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The conversation: the status, the standing rules, the task entries (or
// the empty page with example requests) and the dock at the bottom.
Item {
    objectName: "conversationPage"
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label { objectName: "statusHeader"; text: app.status; textFormat: Text.PlainText; elide: Text.ElideRight
                padding: 8; Layout.fillWidth: true }
        StandingRulesStrip { Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.topMargin: 8 }
        ListView {
            id: taskList
            objectName: "taskList"
            visible: app.tasks.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            onCountChanged: positionViewAtEnd()
            model: taskViews.entries
            delegate: ColumnLayout {
                required property var modelData
                width: ListView.view.width - 32
                x: 16
                spacing: 12
                TaskEntry { entry: modelData; Layout.fillWidth: true }
                // The tip shows on a disabled button too, so the hover is the wrapper's.
                Item {
                    visible: modelData.readAloud
                    implicitWidth: readAloud.implicitWidth
                    implicitHeight: readAloud.implicitHeight
                    HoverHandler { id: readAloudHover }
                    ToolTip.visible: readAloudHover.hovered && modelData.readAloud
                    ToolTip.text: modelData.readAloud ? modelData.readAloudHelp : ""
                    Button {
                        id: readAloud
                        objectName: "readAloudButton"
                        enabled: modelData.readAloud && modelData.readAloudEnabled
                        flat: true
                        text: modelData.readAloud ? modelData.readAloudSymbol + " " + modelData.readAloudTitle : ""
                        font.pixelSize: 12
                        Accessible.name: modelData.readAloud ? modelData.readAloudTitle : ""
                        Accessible.description: modelData.readAloud ? modelData.readAloudHelp : ""
                        onClicked: taskViews.readReply(modelData.id)
                    }
                }
            }
        }
        EmptyHome { visible: app.tasks.length === 0; Layout.fillWidth: true; Layout.fillHeight: true }
        BottomDock { Layout.fillWidth: true }
    }
}
