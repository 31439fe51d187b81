import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The answer area (a confirmation hides a question), the heard words, the
// Guide or Review note and the composer.
ColumnLayout {
    spacing: 8
    Layout.maximumWidth: 720
    Layout.leftMargin: 24
    Layout.rightMargin: 24
    Layout.bottomMargin: 16

    Pane {
        id: card
        objectName: "confirmCard"
        visible: app.hasConfirm
        Layout.fillWidth: true
        padding: theme.spaceLarge
        background: CardBackground {}
        Accessible.name: app.confirmLabel
        // Return anywhere on the card is taken and answers nothing.
        Keys.onReturnPressed: (event) => { event.accepted = confirmCard.returnPressed() }
        Keys.onEnterPressed: (event) => { event.accepted = confirmCard.returnPressed() }
        onVisibleChanged: if (visible) noButton.forceActiveFocus()
        Connections {
            target: app
            function onChanged() { if (app.hasConfirm && !card.activeFocus && !yesButton.activeFocus) noButton.forceActiveFocus() }
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label { text: app.confirmQuestion; textFormat: Text.PlainText; font.bold: true; wrapMode: Text.Wrap
                    Layout.fillWidth: true }
            Label { visible: app.confirmReason !== ""; text: app.confirmReason; textFormat: Text.PlainText
                    color: theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "Or say “yes” or “no”."; color: theme.secondaryText; font.pixelSize: 11 }
                Item { Layout.fillWidth: true }
                ToviButton {
                    id: noButton
                    objectName: "confirmNo"
                    kind: "neutral"
                    isDefault: true
                    text: "No"
                    keyCap: "esc"
                    Layout.minimumWidth: 64
                    Accessible.name: "No"
                    onActiveFocusChanged: if (activeFocus) confirmCard.focusYes(false)
                    Keys.onReturnPressed: (event) => { event.accepted = confirmCard.returnPressed() }
                    Keys.onEnterPressed: (event) => { event.accepted = confirmCard.returnPressed() }
                    KeyNavigation.right: yesButton
                    onClicked: confirmCard.no()
                }
                ToviButton {
                    id: yesButton
                    objectName: "confirmYes"
                    kind: "affirm"
                    text: "Yes"
                    Accessible.name: "Yes"
                    onActiveFocusChanged: if (activeFocus) confirmCard.focusYes(true)
                    Keys.onReturnPressed: (event) => { event.accepted = confirmCard.returnPressed() }
                    Keys.onEnterPressed: (event) => { event.accepted = confirmCard.returnPressed() }
                    KeyNavigation.left: noButton
                    onClicked: confirmCard.yes()
                }
            }
        }
    }

    Pane {
        objectName: "questionStrip"
        visible: app.hasQuestion
        Layout.fillWidth: true
        background: CardBackground {}
        ColumnLayout {
            anchors.fill: parent
            spacing: 2
            Label { text: app.question; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { text: "Type or say your answer."; color: theme.secondaryText; font.pixelSize: 11 }
        }
    }

    Label { objectName: "heardWords"; visible: app.showsPartial; text: app.partial; textFormat: Text.PlainText
            font.italic: true; color: theme.secondaryText; maximumLineCount: 3; wrapMode: Text.Wrap
            Layout.fillWidth: true; Accessible.name: app.partialLabel }
    Label { visible: app.modeNote !== ""; text: app.modeNote; color: theme.tealText; font.pixelSize: 11 }

    // The model server's state, with what can be done about it.
    RowLayout {
        objectName: "dockServerRow"
        visible: dockServer.shows
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        spacing: 8
        Rectangle { width: 8; height: 8; radius: 4; Accessible.ignored: true
                    color: dockServer.indicator === "ok" ? theme.ok : dockServer.indicator === "problem" ? theme.fail
                         : dockServer.indicator === "busy" ? theme.secondaryText : theme.warn }
        ColumnLayout {
            spacing: 1
            Layout.fillWidth: true
            Label { objectName: "dockServerTitle"; text: dockServer.title; textFormat: Text.PlainText
                    font.pixelSize: theme.label; font.weight: Font.Medium; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { visible: text !== ""; text: dockServer.detail; textFormat: Text.PlainText
                    font.pixelSize: theme.caption; color: theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
        Repeater {
            model: dockServer.controls
            delegate: ToviButton {
                required property var modelData
                objectName: "dockServerControl"
                compact: true
                text: modelData.title
                onClicked: dockServer.perform(modelData.index)
            }
        }
    }
    Composer { Layout.fillWidth: true }
}
