import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovi.Views 1.0

// The practice board: a sample draft on which Guide and Review each step
// are tried, each attempt run for real by the app.
Rectangle {
    id: board
    objectName: "practiceBoard"
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: theme.cardFill
    border.color: theme.cardBorder
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        PlainButton {
            id: disclosure
            objectName: "practiceDisclosure"
            flat: true
            text: "Practice without permissions or a model"
            font.weight: Font.Medium
            onClicked: modelForm.setPracticeExpanded(!modelForm.practiceExpanded)
            contentItem: RowLayout {
                spacing: 6
                SymbolMark { name: modelForm.practiceExpanded ? "chevron.down" : "chevron.right"; size: 12; color: theme.text }
                Icon { name: "cursorarrow.click"; color: theme.text; accent: theme.ember
                       Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                Label { text: disclosure.text; font: disclosure.font; textFormat: Text.PlainText }
            }
        }
        ColumnLayout {
            visible: modelForm.practiceExpanded
            enabled: !modelForm.practiceWorking
            Layout.fillWidth: true
            spacing: 12
            Label { text: modelForm.practiceIntro
                    textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 11; color: theme.secondaryText; Layout.fillWidth: true }
            RowLayout {
                Layout.fillWidth: true
                Icon { name: "doc.text"; color: theme.text; accent: theme.ember
                       Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                Label { text: "Sample draft"; font.pixelSize: 12; font.weight: Font.Medium }
                Item { Layout.fillWidth: true }
                PlainButton { objectName: "practiceStartOver"; flat: true; text: "Start over"; onClicked: modelForm.startOverPractice() }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: draftText.implicitHeight + 24
                radius: 8
                color: theme.hoverFill
                Label { id: draftText; objectName: "practiceDraft"; anchors.fill: parent; anchors.margins: 12
                        text: modelForm.practiceDraft; textFormat: Text.PlainText
                        color: modelForm.practicePhase === "inserted" ? theme.text : theme.secondaryText }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Icon { objectName: "practiceSymbol"; visible: name !== ""; name: modelForm.practiceSymbol
                       color: theme.text; accent: theme.ember; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                Label { objectName: "practiceLine"; text: modelForm.practiceLine; textFormat: Text.PlainText; wrapMode: Text.Wrap
                        Layout.fillWidth: true }
            }
            Label { visible: modelForm.practicePhase === "review"; text: modelForm.practiceQuestion; textFormat: Text.PlainText
                    font.weight: Font.Medium; wrapMode: Text.Wrap; Layout.fillWidth: true }
            RowLayout {
                visible: modelForm.practicePhase === "guide"
                ToviButton { objectName: "practiceEdit"; text: "Edit draft"; onClicked: modelForm.rehearse() }
                Label { text: "\u2190"; color: theme.ember; Accessible.ignored: true }
            }
            RowLayout {
                visible: modelForm.practicePhase === "review"
                ToviButton { objectName: "practiceNo"; text: "No"; onClicked: modelForm.answerPractice(false) }
                ToviButton { objectName: "practiceYes"; text: "Yes"; kind: "affirm"; onClicked: modelForm.answerPractice(true) }
            }
            RowLayout {
                objectName: "practiceFailure"
                visible: modelForm.practiceFailed
                Layout.fillWidth: true
                spacing: 6
                Icon { name: "exclamationmark.triangle"; color: theme.fail; accent: theme.fail
                       Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                Label { text: modelForm.practiceFailure; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: theme.fail
                        Layout.fillWidth: true }
            }
        }
    }
}
