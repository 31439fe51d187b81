import QtQuick
import QtQuick.Controls

// A reply's light Markdown, line by line: a title, items with their marker
// in a column of their own, text, code on a tint of its own width, and
// gaps. Every line is plain text; the styling comes from the line's kind.
Column {
    id: body
    property var lines: []
    spacing: 3
    Accessible.role: Accessible.StaticText

    Repeater {
        model: body.lines
        delegate: Item {
            id: line
            required property var modelData
            readonly property string kind: modelData.kind
            width: body.width
            height: kind === "gap" ? 5
                  : kind === "code" ? codeText.implicitHeight + 8
                  : kind === "item" ? Math.max(marker.implicitHeight, itemText.implicitHeight)
                  : textLine.implicitHeight

            Label {
                id: textLine
                visible: line.kind === "title" || line.kind === "text"
                width: parent.width
                text: visible ? line.modelData.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.1
                font.pixelSize: line.kind === "title" ? 15 : 14
                font.weight: line.kind === "title" ? Font.DemiBold : Font.Normal
                bottomPadding: line.kind === "title" ? 2 : 0
            }
            Label {
                id: marker
                visible: line.kind === "item"
                width: Math.max(16, implicitWidth)
                text: visible ? line.modelData.marker : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                color: theme.secondaryText
                font.pixelSize: 14
            }
            Label {
                id: itemText
                visible: line.kind === "item"
                x: marker.width + 6
                width: parent.width - x
                text: visible ? line.modelData.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.1
                font.pixelSize: 14
            }
            Rectangle {
                visible: line.kind === "code"
                width: Math.min(parent.width, codeText.implicitWidth + 12)
                height: parent.height
                radius: 6
                color: theme.hoverFill
            }
            Label {
                id: codeText
                visible: line.kind === "code"
                x: 6
                y: 4
                width: Math.min(implicitWidth, parent.width - 12)
                text: visible ? line.modelData.text : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12
            }
        }
    }
}
