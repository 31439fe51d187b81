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
        StatusHeader { Layout.fillWidth: true; Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.topMargin: 6
                       Layout.bottomMargin: 2 }
        StandingRulesStrip { Layout.fillWidth: true; Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.topMargin: 8 }
        ListView {
            id: taskList
            objectName: "taskList"
            visible: app.tasks.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            // It keeps the newest work in view unless the person scrolled away:
            // at the end only the person's own move takes it from there.
            function report() { if (moving || !taskViews.atBottom) taskViews.scrolled(contentY - originY, height, contentHeight) }
            onContentYChanged: report()
            // A card or a strip below it takes room: still at the end, it stays there.
            onHeightChanged: { report(); pin() }
            function pinned() { return taskViews.atBottom && !moving }
            // Asked again when it runs: the person may have scrolled away
            // meanwhile. A glide to the end ends there by itself.
            function toEndIfPinned() { if (pinned() && !glide.running) positionViewAtEnd() }
            function pin() { if (pinned()) Qt.callLater(toEndIfPinned) }
            onContentHeightChanged: pin()
            onOriginYChanged: pin()
            // Each time the conversation comes on screen it starts at the end.
            onVisibleChanged: if (visible) positionViewAtEnd()
            Component.onCompleted: positionViewAtEnd()
            // The Latest button's way to the end: a glide, then the exact end
            // (the content's height is an estimate until its entries are made).
            NumberAnimation {
                id: glide
                target: taskList
                property: "contentY"
                duration: theme.spring
                easing.type: Easing.OutCubic
                onFinished: taskList.positionViewAtEnd()
            }
            onMovingChanged: if (moving) glide.stop()
            Connections {
                target: taskViews
                function onRelaid(toEnd, top) {
                    if (toEnd) {
                        glide.stop()
                        Qt.callLater(taskList.positionViewAtEnd)
                    } else if (!glide.running) {
                        taskList.contentY = taskList.originY + top
                    }
                }
                function onToLatest() {
                    glide.stop()
                    glide.from = taskList.contentY
                    glide.to = Math.max(taskList.originY, taskList.originY + taskList.contentHeight - taskList.height)
                    glide.start()
                }
            }
            model: taskViews.entries
            header: RowLayout {
                objectName: "conversationHeader"
                width: ListView.view ? ListView.view.width - 32 : 0
                x: 16
                height: implicitHeight + 12
                Label { objectName: "requestCount"; text: app.requestCount; textFormat: Text.PlainText
                        font.pixelSize: theme.caption; color: theme.secondaryText }
                Item { Layout.fillWidth: true }
                ToviButton {
                    objectName: "newConversation"
                    compact: true
                    symbol: "square.and.pencil"
                    text: "New conversation"
                    Accessible.name: "New conversation"
                    ToolTip.visible: hovered
                    ToolTip.text: "New conversation (Ctrl+N)"
                    onClicked: app.newConversation()
                }
            }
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
                    PlainButton {
                        id: readAloud
                        objectName: "readAloudButton"
                        enabled: modelData.readAloud && modelData.readAloudEnabled
                        flat: true
                        text: modelData.readAloud ? modelData.readAloudTitle : ""
                        font.pixelSize: 12
                        leftPadding: 8 + 14 + 5
                        SymbolMark { visible: modelData.readAloud
                                     name: modelData.readAloud ? modelData.readAloudSymbolName : ""
                                     glyph: modelData.readAloud ? modelData.readAloudSymbol : ""
                                     size: 13; color: theme.text
                                     x: 8; anchors.verticalCenter: parent.verticalCenter
                                     opacity: parent.enabled ? 1 : 0.45 }
                        Accessible.name: modelData.readAloud ? modelData.readAloudTitle : ""
                        Accessible.description: modelData.readAloud ? modelData.readAloudHelp : ""
                        onClicked: taskViews.readReply(modelData.id)
                    }
                }
            }
        }
        // Back to the newest work, once the person has scrolled away from
        // it: below the list, so that it covers none of it.
        ToviButton {
            objectName: "latestButton"
            compact: true
            symbol: "arrow.down"
            text: "Latest"
            Accessible.name: "Latest"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            visible: taskViews.showsLatest
            onClicked: taskViews.jumpToLatest()
        }
        EmptyHome { visible: app.tasks.length === 0; Layout.fillWidth: true; Layout.fillHeight: true }
        BottomDock { Layout.fillWidth: true }
    }
}
