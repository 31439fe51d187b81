import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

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
        Button {
            objectName: "practiceDisclosure"
            flat: true
            text: (modelForm.practiceExpanded ? "\u25BE " : "\u25B8 ") + "Practice without permissions or a model"
            font.weight: Font.Medium
            onClicked: modelForm.setPracticeExpanded(!modelForm.practiceExpanded)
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
                Label { text: "Sample draft"; font.pixelSize: 12; font.weight: Font.Medium }
                Item { Layout.fillWidth: true }
                Button { objectName: "practiceStartOver"; flat: true; text: "Start over"; onClicked: modelForm.startOverPractice() }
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
            Label { objectName: "practiceLine"; text: modelForm.practiceLine; textFormat: Text.PlainText; wrapMode: Text.Wrap
                    Layout.fillWidth: true }
            Label { visible: modelForm.practicePhase === "review"; text: modelForm.practiceQuestion; textFormat: Text.PlainText
                    font.weight: Font.Medium; wrapMode: Text.Wrap; Layout.fillWidth: true }
            RowLayout {
                visible: modelForm.practicePhase === "guide"
                Button { objectName: "practiceEdit"; text: "Edit draft"; onClicked: modelForm.rehearse() }
                Label { text: "\u2190"; color: theme.ember; Accessible.ignored: true }
            }
            RowLayout {
                visible: modelForm.practicePhase === "review"
                Button { objectName: "practiceNo"; text: "No"; onClicked: modelForm.answerPractice(false) }
                Button { objectName: "practiceYes"; text: "Yes"; highlighted: true; onClicked: modelForm.answerPractice(true) }
            }
            Label { objectName: "practiceFailure"; visible: modelForm.practiceFailed; text: "\u26A0 " + modelForm.practiceFailure
                    textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
        }
    }
}
