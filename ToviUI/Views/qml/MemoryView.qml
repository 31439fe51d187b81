import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The remembered notes: the add row, then the notes or the empty state.
ScrollView {
    id: page
    objectName: "memoryView"
    clip: true
    contentWidth: availableWidth

    // Each add that went through gives the note field the focus again.
    readonly property int focusTick: memory.focusTick
    onFocusTickChanged: noteField.forceActiveFocus()

    ColumnLayout {
        width: Math.min(680, page.availableWidth - 48)
        x: (page.availableWidth - width) / 2
        y: 24
        spacing: 24

        ColumnLayout {
            spacing: 4
            Label { text: "Memory"; font.pixelSize: 26; font.bold: true }
            Label { text: "Short facts and preferences " + app.assistantName
                          + " reads before every request. Tie one to an app to use it only there."
                    textFormat: Text.PlainText; wrapMode: Text.Wrap; color: theme.secondaryText; Layout.fillWidth: true }
        }

        Rectangle {
            objectName: "memoryAddRow"
            Layout.fillWidth: true
            implicitHeight: addRow.implicitHeight + 12
            radius: height / 2
            color: theme.hoverFill
            RowLayout {
                id: addRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 6
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                TextField {
                    id: noteField
                    objectName: "noteField"
                    placeholderText: "Something " + app.assistantName + " should remember"
                    text: memory.text
                    background: null
                    Layout.fillWidth: true
                    onTextEdited: memory.setText(text)
                    onAccepted: memory.add()
                }
                Rectangle { width: 1; height: 18; color: theme.divider }
                TextField {
                    objectName: "appField"
                    placeholderText: "Any app"
                    text: memory.app
                    background: null
                    Layout.preferredWidth: 110
                    ToolTip.visible: hovered; ToolTip.text: "Leave empty to use it everywhere, or name an app"
                    onTextEdited: memory.setApp(text)
                    onAccepted: memory.add()
                }
                PlainButton { objectName: "addNote"; text: "Add"; enabled: memory.addEnabled; onClicked: memory.add() }
            }
        }

        Rectangle {
            objectName: "notesCard"
            visible: memory.notes.length > 0
            Layout.fillWidth: true
            implicitHeight: notesColumn.implicitHeight
            radius: 16
            color: theme.cardFill
            ColumnLayout {
                id: notesColumn
                width: parent.width
                spacing: 0
                Repeater {
                    model: memory.notes
                    delegate: ColumnLayout {
                        id: noteRow
                        required property var modelData
                        objectName: "note_" + modelData.id
                        spacing: 0
                        Layout.fillWidth: true
                        Accessible.name: modelData.text + ", " + modelData.tag
                        HoverHandler { id: rowHover }
                        TapHandler { acceptedButtons: Qt.RightButton; onTapped: noteMenu.popup() }
                        Menu { id: noteMenu; MenuItem { text: "Forget"; onTriggered: memory.forget(noteRow.modelData.id) } }
                        RowLayout {
                            spacing: 12
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.topMargin: 10
                            Layout.bottomMargin: 10
                            TextEdit { text: noteRow.modelData.text; textFormat: TextEdit.PlainText; readOnly: true
                                       selectByMouse: true; wrapMode: TextEdit.Wrap; color: theme.text
                                       Layout.fillWidth: true }
                            Label {
                                objectName: "noteTag"
                                text: noteRow.modelData.tag
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: theme.secondaryText
                                leftPadding: 7; rightPadding: 7; topPadding: 2; bottomPadding: 2
                                background: Rectangle { radius: height / 2
                                                        color: noteRow.modelData.named ? theme.hoverFill : "transparent" }
                            }
                            ToolButton {
                                objectName: "forgetNote"
                                text: "\u2716"
                                font.pixelSize: 11
                                opacity: rowHover.hovered ? 1 : 0
                                Accessible.name: "Forget this"
                                ToolTip.visible: hovered; ToolTip.text: "Forget this"
                                onClicked: memory.forget(noteRow.modelData.id)
                            }
                        }
                        Rectangle { visible: !noteRow.modelData.last; height: 1; color: theme.divider
                                    Layout.fillWidth: true; Layout.leftMargin: 16 }
                    }
                }
            }
        }

        Rectangle {
            objectName: "memoryEmpty"
            visible: memory.notes.length === 0
            Layout.fillWidth: true
            implicitHeight: emptyColumn.implicitHeight + 64
            radius: 16
            color: theme.cardFill
            ColumnLayout {
                id: emptyColumn
                anchors.centerIn: parent
                width: parent.width - 64
                spacing: 8
                Label { text: "\u2691"; font.pixelSize: 22; color: theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
                Label { text: "Nothing remembered yet"; font.bold: true; Layout.alignment: Qt.AlignHCenter }
                Label { text: "For example: \u201CMy work email is in Mail, not Gmail\u201D or, for Slack, \u201CPost in #design, not #general\u201D."
                        font.pixelSize: 11; color: theme.secondaryText; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true }
            }
        }
    }
}
