import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One step of a request: symbol, title (and a failure's detail), its time
// and its result mark; the texts are the bridge's.
Rectangle {
    id: row
    required property var step
    objectName: "stepRow" + step.number
    implicitHeight: content.implicitHeight + 12
    radius: 8
    color: hover.hovered ? theme.hoverFill : "transparent"
    Accessible.role: Accessible.StaticText
    Accessible.name: step.accessibleText
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 800
    ToolTip.text: step.tooltip

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 12
        SymbolMark { objectName: "stepSymbol"; name: row.step.symbolName; glyph: row.step.symbol
                     color: row.step.failed ? theme.fail : theme.secondaryText; Layout.preferredWidth: 18 }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label { objectName: "stepTitle"; text: row.step.title; textFormat: Text.PlainText; elide: Text.ElideMiddle
                    Layout.fillWidth: true }
            Label { visible: row.step.detail !== ""; text: row.step.detail; textFormat: Text.PlainText
                    elide: Text.ElideRight; color: theme.fail; font.pixelSize: 11; Layout.fillWidth: true }
        }
        Label {
            objectName: "stepTime"
            text: row.step.liveSince >= 0 ? (taskViews.tick, taskViews.elapsed(row.step.liveSince)) : row.step.time
            visible: text !== ""
            textFormat: Text.PlainText
            color: theme.secondaryText
            font.family: "DejaVu Sans Mono"
        }
        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            ToviSpinner { visible: row.step.spinner; size: 11; anchors.centerIn: parent }
            SymbolMark { objectName: "stepMark"; visible: !row.step.spinner; anchors.centerIn: parent; size: 12
                         name: row.step.markName; glyph: row.step.mark
                         color: row.step.markColour === "ok" ? theme.okText : row.step.markColour === "fail" ? theme.fail
                              : row.step.markColour === "tertiary" ? theme.secondaryText : theme.text }
        }
    }
}
