import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0
import QtQuick.Layouts

// The floating bar's strip: the open button, the server dot, the
// recording button, the rules indicator, the status area with No and Yes
// under a confirmation (or, summoned, the request field), and Stop. The
// bar fades it by its opacity; dragging its background moves the bar.
Item {
    id: root
    implicitWidth: strip.width + 20
    implicitHeight: strip.height + 20
    onImplicitWidthChanged: bar.reportSize(implicitWidth, implicitHeight)
    onImplicitHeightChanged: bar.reportSize(implicitWidth, implicitHeight)
    Component.onCompleted: {
        // The tool tips show their texts (a standing rule's words among
        // them) as plain text, never as markup that could load or link.
        ToolTip.toolTip.contentItem.textFormat = Text.PlainText
        bar.reportSize(implicitWidth, implicitHeight)
    }

    Rectangle {
        id: strip
        objectName: "barStrip"
        x: 10
        y: 10
        width: bar.stripWidth
        height: Math.max(52, row.implicitHeight + 20)
        radius: bar.showsMessage ? 22 : height / 2
        color: theme.panel
        border.color: theme.cardBorder
        opacity: bar.alpha
        Behavior on opacity { enabled: bar.animated; NumberAnimation { duration: bar.fadeMS } }
        Accessible.name: assistantName + " bar"

        // Under the controls: a press on the background drags the bar.
        MouseArea {
            objectName: "barDrag"
            anchors.fill: parent
            property point start
            onPressed: (mouse) => { start = mapToGlobal(mouse.x, mouse.y); bar.dragStarted() }
            onPositionChanged: (mouse) => {
                const now = mapToGlobal(mouse.x, mouse.y)
                bar.dragMoved(now.x - start.x, now.y - start.y)
            }
            onReleased: bar.dragEnded()
            onCanceled: bar.dragEnded()
        }

        Connections {
            target: bar
            function onSummonTickChanged() {
                field.text = ""
                Qt.callLater(() => field.forceActiveFocus())
            }
            // A card that holds the keyboard starts on No, as the window's card does.
            function onCardKeysChanged() { if (bar.cardHasKeys) Qt.callLater(() => barNo.forceActiveFocus()) }
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 8
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8
            PresenceOrb { objectName: "barOrb"; size: 30; Layout.leftMargin: 2 }
            ToviButton { objectName: "barOpen"; symbol: "chevron.up"; compact: true; circle: true
                         Accessible.name: "Open " + assistantName
                         ToolTip.visible: hovered; ToolTip.text: "Open " + assistantName; onClicked: bar.open() }
            ToolButton { objectName: "barServerDot"; visible: bar.serverDot; Accessible.name: "Model server is off"
                         contentItem: Rectangle { implicitWidth: 8; implicitHeight: 8; radius: 4; color: theme.warnText }
                         ToolTip.visible: hovered; ToolTip.text: "Model server is off"; onClicked: bar.open() }
            ToolButton { objectName: "barRecording"; visible: bar.recording; Accessible.name: "Review workflow recording"
                         contentItem: Icon { implicitWidth: 16; implicitHeight: 16; name: "record.circle"; color: theme.fail
                                             accent: theme.fail }
                         onClicked: bar.reviewRecording() }
            RowLayout { objectName: "barRules"; visible: bar.rulesSymbolName !== ""; spacing: 3
                        Accessible.role: Accessible.StaticText; Accessible.name: bar.rulesHelp
                        HoverHandler { id: rulesHover }
                        ToolTip.visible: rulesHover.hovered; ToolTip.text: bar.rulesHelp
                SymbolMark { objectName: "barRulesSymbol"; name: bar.rulesSymbolName; glyph: bar.rulesSymbol
                             color: bar.rulesPaused ? theme.warnText : theme.emberText }
                Label { visible: bar.rulesCount !== ""; text: bar.rulesCount; Accessible.ignored: true
                        color: bar.rulesPaused ? theme.warnText : theme.emberText }
            }
            RowLayout {
                visible: bar.summoned
                spacing: 8
                Layout.fillWidth: true
                TextField {
                    id: field
                    objectName: "barField"
                    Layout.fillWidth: true
                    placeholderText: bar.fieldPlaceholder
                    font.pixelSize: 15
                    background: null
                    onAccepted: { const typed = text; text = ""; bar.submitField(typed) }
                    Keys.onEscapePressed: bar.escapeField()
                    onTextChanged: bar.fieldEdited(text)
                }
                KeyCap { key: "esc" }
            }
            Label { visible: !bar.summoned && bar.readingAloud; text: "Reading aloud"; font.bold: true }
            RowLayout {
                visible: !bar.summoned && !bar.readingAloud
                spacing: 6
                Layout.fillWidth: true
                ToviButton { objectName: "barDismiss"; visible: bar.statusKind === "message"; symbol: "xmark"; compact: true
                             circle: true; Accessible.name: "Dismiss message"
                             ToolTip.visible: hovered; ToolTip.text: "Dismiss"; onClicked: bar.dismissMessage() }
                SymbolMark { objectName: "barStatusSymbol"; visible: bar.statusSymbolName !== ""
                             name: bar.statusSymbolName; glyph: bar.statusSymbol; color: theme.tint(bar.statusTint) }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Label { objectName: "barStatus"; text: bar.statusText; textFormat: Text.PlainText; font.bold: true
                            font.italic: bar.statusKind === "partial"
                            maximumLineCount: bar.statusKind === "message" ? 3 : 2; wrapMode: Text.Wrap
                            elide: Text.ElideRight; Layout.fillWidth: true }
                    RowLayout { visible: bar.statusNote !== "" || bar.partial !== ""; spacing: 4; Layout.fillWidth: true
                        SymbolMark { visible: bar.statusNote === ""; name: "waveform"; size: 11 }
                        Label { text: bar.statusNote !== "" ? bar.statusNote : bar.partial
                                textFormat: Text.PlainText; font.pixelSize: 11; color: theme.secondaryText
                                font.italic: bar.statusNote === ""
                                elide: bar.statusNote !== "" ? Text.ElideRight : Text.ElideLeft; Layout.fillWidth: true }
                    }
                }
            }
            // Holding the keyboard, as the window's card: Tab or the arrows
            // move between them, Space answers the focused one, Return says
            // the guarded yes on Yes and nothing on No (the first focus, so
            // a Return typed for another app never says yes), Escape says no.
            ToviButton { id: barNo; objectName: "barNo"; visible: bar.hasConfirm && !bar.summoned; text: "No"
                         isDefault: bar.cardHasKeys
                         KeyNavigation.right: barYes; KeyNavigation.tab: barYes
                         Keys.onReturnPressed: (event) => { event.accepted = true }
                         Keys.onEnterPressed: (event) => { event.accepted = true }
                         Keys.onEscapePressed: bar.answerNo()
                         onClicked: bar.answerNo() }
            ToviButton { id: barYes; objectName: "barYes"; visible: bar.hasConfirm && !bar.summoned; text: "Yes"; kind: "affirm"
                         KeyNavigation.left: barNo; KeyNavigation.backtab: barNo
                         Keys.onReturnPressed: (event) => { event.accepted = true; bar.answerYes() }
                         Keys.onEnterPressed: (event) => { event.accepted = true; bar.answerYes() }
                         Keys.onEscapePressed: bar.answerNo()
                         onClicked: bar.answerYes() }
            ToviButton { objectName: "barStop"; visible: bar.stopShown; text: "Stop"; symbol: "stop.fill"; kind: "stop"
                         Accessible.name: "Stop"; onClicked: bar.stopTask() }
        }
    }
}
