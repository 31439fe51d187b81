import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One request: how it came in, its card (state, time, stop, steps), the
// progress line, the reply and the timing footer. `entry` is the bridge's
// map; every rule is in C++.
ColumnLayout {
    id: view
    required property var entry
    spacing: 12

    ColumnLayout {
        objectName: "requestLine"
        spacing: 3
        Layout.fillWidth: true
        Accessible.name: view.entry.requestAccessible
        RowLayout {
            spacing: 6
            SymbolMark { objectName: "requestSymbol"; name: view.entry.requestSymbolName; glyph: view.entry.requestSymbol
                         size: 11 }
            Label { text: view.entry.requestWord; font.pixelSize: 11; color: theme.secondaryText }
            Label { visible: view.entry.instant; text: "\u00B7"; font.pixelSize: 11; color: theme.secondaryText }
            RowLayout { visible: view.entry.instant; spacing: 3
                        HoverHandler { id: instantHover }
                        ToolTip.visible: instantHover.hovered; ToolTip.text: view.entry.instantTooltip
                SymbolMark { name: view.entry.instantSymbolName; glyph: view.entry.instantSymbol; size: 11
                             color: theme.emberText }
                Label { text: view.entry.instantLabel; color: theme.emberText; font.pixelSize: 11 }
            }
            Label { text: "\u00B7"; font.pixelSize: 11; color: theme.secondaryText }
            Label { text: view.entry.time; textFormat: Text.PlainText; font.pixelSize: 11; color: theme.secondaryText }
        }
        TextEdit { text: view.entry.text; textFormat: TextEdit.PlainText; readOnly: true; selectByMouse: true
                   wrapMode: TextEdit.Wrap; font.pixelSize: 15; font.bold: true; color: theme.text
                   Layout.fillWidth: true }
    }

    Rectangle {
        objectName: "taskCard"
        visible: view.entry.card
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: 16
        color: theme.cardFill
        border.color: theme.cardBorder
        ColumnLayout {
            id: card
            width: parent.width
            spacing: 0
            RowLayout {
                spacing: 8
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: view.entry.headerBottom
                Layout.fillWidth: true
                RowLayout {
                    objectName: "stateBadge"
                    spacing: 6
                    Accessible.name: view.entry.badgeWord
                    ToviSpinner { visible: view.entry.badgeSpinner; size: 12 }
                    SymbolMark { objectName: "badgeSymbol"; visible: !view.entry.badgeSpinner; size: 14
                                 name: view.entry.badgeSymbolName; glyph: view.entry.badgeSymbol
                                 color: theme.tint(view.entry.badgeColour) }
                    Label { objectName: "badgeWord"; text: view.entry.badgeWord; font.bold: true }
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                Label { objectName: "totalTime"; visible: !view.entry.live; text: view.entry.total; color: theme.secondaryText
                        font.family: "DejaVu Sans Mono"; Accessible.name: view.entry.totalAccessible }
                Label { objectName: "liveTime"; visible: view.entry.live; color: theme.secondaryText; font.family: "DejaVu Sans Mono"
                        text: view.entry.live ? (taskViews.tick, taskViews.elapsed(view.entry.startedAt)) : ""
                        Accessible.name: "Elapsed" }
                ToviButton {
                    objectName: "stopButton"
                    visible: view.entry.stopControl
                    text: "Stop"
                    symbol: "stop.fill"
                    compact: true
                    Accessible.name: "Stop"
                    ToolTip.visible: hovered; ToolTip.text: "Stop (Esc)"
                    onClicked: taskViews.stop()
                }
            }
            ColumnLayout {
                visible: view.entry.steps.length > 0
                spacing: 0
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.bottomMargin: 8
                Layout.fillWidth: true
                ItemDelegate {
                    objectName: "stepToggle"
                    visible: view.entry.toggle !== ""
                    text: view.entry.toggle
                    rightPadding: 12 + 12 + 4
                    SymbolMark { name: view.entry.toggleSymbolName; glyph: view.entry.toggleSymbol; size: 11
                                 color: theme.secondaryText; anchors.verticalCenter: parent.verticalCenter
                                 x: parent.leftPadding + parent.implicitContentWidth + 4 }
                    palette.windowText: theme.secondaryText
                    Layout.fillWidth: true
                    onClicked: taskViews.toggleSteps(view.entry.id)
                }
                Repeater {
                    model: view.entry.steps
                    delegate: StepRow { required property var modelData; step: modelData; Layout.fillWidth: true }
                }
            }
        }
    }

    RowLayout {
        objectName: "progressLine"
        visible: view.entry.progressLine
        spacing: 8
        Layout.fillWidth: true
        Accessible.name: view.entry.progressAccessible
        SymbolMark { name: view.entry.progressSymbolName; glyph: view.entry.progressSymbol; Layout.alignment: Qt.AlignTop
                     Layout.topMargin: 1 }
        TextEdit { text: view.entry.progress; textFormat: TextEdit.PlainText; readOnly: true; selectByMouse: true
                   wrapMode: TextEdit.Wrap; color: theme.secondaryText; Layout.fillWidth: true }
    }

    // A long finished reply: its light Markdown, line by line.
    CardBody {
        id: replyCard
        objectName: "replyCard"
        visible: view.entry.replyForm === "card"
        lines: visible ? view.entry.replyLines : []
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        Accessible.name: view.entry.replyAccessible
    }
    RowLayout {
        objectName: "reply"
        visible: view.entry.replyForm !== "nothing" && view.entry.replyForm !== "card"
        spacing: 8
        Layout.fillWidth: true
        Accessible.name: view.entry.replyAccessible
        Label { visible: view.entry.replyInfo; text: "\u2139"; color: theme.secondaryText; Layout.alignment: Qt.AlignTop }
        TextEdit {
            objectName: "replyText"
            text: view.entry.reply
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: view.entry.replySecondary ? theme.secondaryText : theme.text
            font.pixelSize: 14
            Layout.fillWidth: true
            Label { visible: view.entry.caret !== ""; text: view.entry.caret; color: theme.ember
                    x: parent.positionToRectangle(parent.length).x; y: parent.positionToRectangle(parent.length).y
                    font: parent.font }
        }
    }
    ToviButton {
        objectName: "addKey"
        visible: view.entry.wantsKey
        compact: true
        symbol: "gearshape"
        text: "Add the key in Settings"
        Accessible.name: "Add the key in Settings"
        onClicked: taskViews.openKeySettings()
    }
    Label {
        objectName: "timingFooter"
        visible: view.entry.footer
        text: view.entry.footerText
        textFormat: Text.PlainText
        color: theme.secondaryText
        font.family: "DejaVu Sans Mono"
        font.pixelSize: 11
        // With the tokens it is longer than a narrow column: it wraps there.
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.name: view.entry.footerAccessible
        HoverHandler { id: footerHover }
        ToolTip.visible: footerHover.hovered; ToolTip.text: view.entry.footerTooltip
    }
}
