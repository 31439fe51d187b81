import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0
import QtQuick.Layouts

// The reading card: the kind's mark, the name, the close button, and the
// reply's light-Markdown lines in a body that scrolls past 266 points.
Item {
    id: root
    implicitWidth: 440
    implicitHeight: card.height + 20
    onImplicitHeightChanged: readingCard.reportSize(implicitWidth, implicitHeight)
    Component.onCompleted: readingCard.reportSize(implicitWidth, implicitHeight)

    Rectangle {
        id: card
        objectName: "readingCardBox"
        visible: readingCard.hasCard
        x: 10
        y: 10
        width: 420
        height: column.implicitHeight + 22
        radius: 16
        color: theme.panel
        border.color: theme.cardBorder
        opacity: readingCard.alpha
        Behavior on opacity { enabled: readingCard.animated; NumberAnimation { duration: readingCard.fadeMS } }
        Accessible.name: assistantName + " reply"

        ColumnLayout {
            id: column
            x: 14
            y: 10
            width: parent.width - 28
            spacing: 8
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Icon { objectName: "readingCardSymbol"; name: readingCard.symbol; color: theme.tealText; accent: theme.tealText
                       Layout.preferredWidth: 14; Layout.preferredHeight: 14; Accessible.ignored: true }
                Label { text: readingCard.assistantName; color: theme.secondaryText; font.bold: true }
                Item { Layout.fillWidth: true }
                ToviButton { objectName: "closeReply"; symbol: "xmark"; compact: true; circle: true
                             Accessible.name: "Close reply"; ToolTip.visible: hovered; ToolTip.text: "Close"
                             onClicked: readingCard.dismiss() }
            }
            ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(18, Math.min(266, body.implicitHeight))
                clip: true
                contentWidth: availableWidth
                CardBody { id: body; objectName: "readingCardText"; width: scroll.availableWidth - 4
                           lines: readingCard.lines; Accessible.name: readingCard.text }
            }
        }
    }
}
