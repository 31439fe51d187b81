import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The standing rules as rows, each with its remove button; nothing without rules.
ColumnLayout {
    objectName: "standingRulesStrip"
    visible: taskViews.rules.length > 0
    spacing: 4
    Repeater {
        model: taskViews.rules
        delegate: Rectangle {
            required property var modelData
            objectName: "standingRule"
            Layout.fillWidth: true
            Layout.maximumWidth: 680
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: ruleRow.implicitHeight + 12
            radius: 8
            color: theme.cardFill
            RowLayout {
                id: ruleRow
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8
                SymbolMark { objectName: "ruleSymbol"; name: modelData.symbolName; glyph: modelData.symbol
                             color: theme.emberText; Layout.preferredWidth: 18 }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Label { objectName: "ruleSentence"; Layout.fillWidth: true; wrapMode: Text.Wrap
                            textFormat: Text.PlainText; text: modelData.when + modelData.request }
                    Label { objectName: "rulePaused"; visible: modelData.paused !== ""; text: modelData.paused
                            textFormat: Text.PlainText; color: theme.warnText; font.pixelSize: 11; maximumLineCount: 2
                            wrapMode: Text.Wrap; elide: Text.ElideRight; Layout.fillWidth: true }
                }
                ToviButton {
                    objectName: "removeRule"
                    symbol: "xmark"
                    compact: true
                    circle: true
                    Accessible.name: modelData.removeLabel
                    ToolTip.visible: hovered; ToolTip.text: modelData.removeHelp
                    onClicked: taskViews.removeRule(modelData.id)
                }
            }
        }
    }
}
