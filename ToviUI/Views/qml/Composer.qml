import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The request field with its send and stop buttons. The field's text is
// the composer model's; Return goes to the model, which decides.
Pane {
    padding: 6
    RowLayout {
        anchors.fill: parent
        spacing: 8
        MicButton { Layout.alignment: Qt.AlignBottom }
        ScrollView {
            Layout.fillWidth: true
            Layout.minimumHeight: 36
            Layout.maximumHeight: 140
            TextArea {
                id: field
                objectName: "composerField"
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                placeholderText: composer.placeholder
                Accessible.name: composer.accessibleName
                font.pixelSize: 14
                property int lastTick: -1
                onTextChanged: if (text !== composer.text) composer.edit(text)
                Keys.onReturnPressed: (event) => {
                    event.accepted = composer.returnPressed(event.modifiers & Qt.ShiftModifier, field.inputMethodComposing)
                }
                Keys.onEnterPressed: (event) => {
                    event.accepted = composer.returnPressed(event.modifiers & Qt.ShiftModifier, field.inputMethodComposing)
                }
                // A request has no use for a tab: Tab and Shift-Tab move on.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Connections {
                    target: composer
                    function onChanged() {
                        if (field.text !== composer.text) {
                            field.text = composer.text
                            field.cursorPosition = field.length
                        }
                        if (composer.focusTick !== field.lastTick) {
                            field.lastTick = composer.focusTick
                            field.forceActiveFocus()
                        }
                    }
                }
                Component.onCompleted: { lastTick = composer.focusTick; composer.appeared() }
            }
        }
        ToviButton {
            objectName: "sendButton"
            kind: composer.sendAffirms ? "affirm" : "neutral"
            circle: true
            visible: composer.showsSend
            enabled: composer.sendEnabled
            symbol: "arrow.up"
            Accessible.name: composer.sendLabel
            ToolTip.visible: hovered
            ToolTip.text: composer.sendHelp
            onClicked: composer.submit()
        }
        ToviButton {
            objectName: "stopButton"
            kind: "stop"
            visible: composer.showsStop
            symbol: "stop.fill"
            text: "Stop"
            keyCap: composer.stopShowsEscape ? "esc" : ""
            Accessible.name: "Stop"
            ToolTip.visible: hovered
            ToolTip.text: "Stop now (Esc)"
            onClicked: composer.stop()
        }
    }
}
