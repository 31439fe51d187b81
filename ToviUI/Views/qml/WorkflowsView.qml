import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Recording, teaching and replaying workflows; every rule is the bridge's.
ScrollView {
    id: page
    objectName: "workflowsView"
    clip: true
    contentWidth: availableWidth

    ColumnLayout {
        width: Math.min(680, page.availableWidth - 48)
        x: (page.availableWidth - width) / 2
        y: 24
        spacing: 16

        Label { text: "Workflows"; font.pixelSize: 26; font.bold: true }
        Label { text: "Record requests or point to controls to teach " + app.assistantName
                      + " a step. Replay them without a model connection. You approve each step."
                wrapMode: Text.Wrap; Layout.fillWidth: true }
        Label { text: app.worded("Saved on this Mac with app names, site origins and control labels. " + app.assistantName
                      + " asks for text again at replay. Usual history settings apply. No background mouse or keyboard recording.")
                wrapMode: Text.Wrap; font.pixelSize: 11; color: theme.secondaryText; Layout.fillWidth: true }
        Label { objectName: "workflowProblem"; visible: workflows.problem !== ""; text: "\u26A0 " + workflows.problem
                textFormat: Text.PlainText; color: theme.warnText; wrapMode: Text.Wrap; Layout.fillWidth: true }

        Label { visible: workflows.area === 1; text: "End sharing and leave Guide to record or replay."; color: theme.secondaryText }
        RowLayout {
            visible: workflows.area === 2
            enabled: workflows.startEnabled
            PlainButton { objectName: "recordWorkflow"; text: "\u25C9 Record workflow"; onClicked: workflows.record() }
            PlainButton { objectName: "teachByPointing"; visible: workflows.offersTeaching; text: "Teach by pointing"
                     onClicked: workflows.teach() }
        }

        Rectangle {
            objectName: "recordingPanel"
            visible: workflows.area === 0
            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 32
            radius: 16
            color: theme.cardFill
            ColumnLayout {
                id: panel
                x: 16; y: 16
                width: parent.width - 32
                spacing: 12
                Label { objectName: "recordingHeader"; text: "\u25C9 " + workflows.recordingHeader; font.bold: true }
                Repeater {
                    model: workflows.draftLines
                    delegate: Label { required property string modelData; text: modelData; textFormat: Text.PlainText
                                      wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
                ColumnLayout {
                    objectName: "teachingControls"
                    visible: workflows.showsTeaching
                    spacing: 8
                    Layout.fillWidth: true
                    Label { visible: workflows.teaching === 0; text: workflows.reviewSummary; textFormat: Text.PlainText; font.bold: true }
                    Label { visible: workflows.teaching === 0; text: workflows.reviewExplanation; wrapMode: Text.Wrap
                            Layout.fillWidth: true }
                    RowLayout {
                        visible: workflows.teaching === 0
                        PlainButton { text: "Cancel"; onClicked: workflows.cancelPoint() }
                        PlainButton { objectName: "addStep"; text: "Add step"; enabled: workflows.pointEnabled; onClicked: workflows.addStep() }
                    }
                    Label { visible: workflows.teaching !== 0 && workflows.pointMessage !== ""; text: workflows.pointMessage
                            textFormat: Text.PlainText; font.bold: true }
                    PlainButton { visible: workflows.teaching === 1; text: "Cancel"; onClicked: workflows.cancelPoint() }
                    Label { visible: workflows.teaching === 2; wrapMode: Text.Wrap; font.pixelSize: 11; color: theme.secondaryText
                            Layout.fillWidth: true
                            text: "Place the other app beside " + app.assistantName + ". Start the timer and point at a button or text field without clicking. "
                                  + app.assistantName + " checks the control once using Accessibility, then shows a preview." }
                    PlainButton { objectName: "pointButton"; visible: workflows.teaching === 2; text: "Point in 5 seconds"
                             enabled: workflows.pointEnabled; onClicked: workflows.point() }
                }
                PlainButton { objectName: "continueInConversation"; visible: workflows.showsContinueAndName
                         text: "Continue in conversation"; onClicked: workflows.continueInConversation() }
                TextField { objectName: "workflowName"; visible: workflows.showsContinueAndName; placeholderText: "Workflow name"
                            text: workflows.name; onTextEdited: workflows.setName(text); Layout.fillWidth: true }
                RowLayout {
                    Layout.fillWidth: true
                    PlainButton { objectName: "discardRecording"; text: "Discard"; onClicked: workflows.discard() }
                    Item { Layout.fillWidth: true }
                    PlainButton { objectName: "finishAndSave"; text: "Finish and save"; enabled: workflows.finishEnabled
                             onClicked: workflows.finish() }
                }
            }
        }

        Rectangle {
            objectName: "workflowsHint"
            visible: workflows.showsHint
            Layout.fillWidth: true
            implicitHeight: hint.implicitHeight + 32
            radius: 16
            color: theme.cardFill
            Label { id: hint; x: 16; y: 16; width: parent.width - 32; wrapMode: Text.Wrap; color: theme.secondaryText
                    text: "Try recording \u201COpen Calendar\u201D, then \u201COpen Notes\u201D. Return here to review and save the steps." }
        }

        Repeater {
            model: workflows.cards
            delegate: Rectangle {
                id: card
                required property var modelData
                objectName: "workflowCard_" + modelData.id
                Layout.fillWidth: true
                implicitHeight: cardColumn.implicitHeight + 32
                radius: 16
                color: theme.cardFill
                ColumnLayout {
                    id: cardColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 12
                    ItemDelegate {
                        objectName: "workflowDisclosure"
                        Layout.fillWidth: true
                        text: card.modelData.name + "   " + card.modelData.label
                        leftPadding: 12 + 12 + 6
                        SymbolMark { name: card.modelData.expanded ? "chevron.down" : "chevron.right"; size: 12
                                     color: theme.text; x: 12; anchors.verticalCenter: parent.verticalCenter }
                        onClicked: workflows.toggleCard(card.modelData.id)
                    }
                    ColumnLayout {
                        visible: card.modelData.expanded
                        enabled: !card.modelData.busy
                        spacing: 12
                        Layout.fillWidth: true
                        Repeater {
                            model: card.modelData.steps
                            delegate: ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                Label { text: modelData.line; textFormat: Text.PlainText }
                                TextField { visible: modelData.takesText; placeholderText: modelData.placeholder
                                            Accessible.name: modelData.accessible; text: modelData.typed; Layout.fillWidth: true
                                            onTextEdited: workflows.typeInput(card.modelData.id, index, text) }
                            }
                        }
                        TextField { visible: card.modelData.renaming; placeholderText: "Workflow name"; text: card.modelData.newName
                                    onTextEdited: workflows.setNewName(card.modelData.id, text); Layout.fillWidth: true }
                        RowLayout {
                            visible: card.modelData.renaming
                            PlainButton { text: "Cancel"; onClicked: workflows.cancelRename(card.modelData.id) }
                            PlainButton { text: "Save name"; onClicked: workflows.saveName(card.modelData.id) }
                        }
                        RowLayout {
                            visible: !card.modelData.renaming
                            Layout.fillWidth: true
                            PlainButton { text: "Rename"; onClicked: workflows.startRename(card.modelData.id) }
                            PlainButton { objectName: "deleteWorkflow"; text: "Delete"; onClicked: workflows.askDelete(card.modelData.id) }
                            Item { Layout.fillWidth: true }
                            PlainButton { objectName: "reviewAndRun"; text: "Review and run"; enabled: (workflows.inputsTick, workflows.runEnabled(card.modelData.id))
                                     onClicked: workflows.run(card.modelData.id) }
                        }
                    }
                }
                Dialog {
                    objectName: "deleteWorkflowDialog"
                    title: card.modelData.deleteTitle
                    modal: true
                    width: 360
                    anchors.centerIn: Overlay.overlay
                    visible: card.modelData.deleting
                    onClosed: workflows.deleteClosed(card.modelData.id)
                    footer: DialogButtonBox {
                        PlainButton { text: "Delete workflow"; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                                 onClicked: workflows.confirmDelete(card.modelData.id) }
                        PlainButton { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                    }
                }
            }
        }
        Item { height: 24 }
    }
}
