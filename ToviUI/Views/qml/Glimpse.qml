import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0

// The glimpse: the picture the agent just took, 132 x 99 points, with its
// caption under it; clicks pass through the panel.
Item {
    id: root
    implicitWidth: box.width + 16
    implicitHeight: box.height + 16
    onImplicitWidthChanged: readingCard.reportGlimpseSize(implicitWidth, implicitHeight)
    onImplicitHeightChanged: readingCard.reportGlimpseSize(implicitWidth, implicitHeight)
    Component.onCompleted: readingCard.reportGlimpseSize(implicitWidth, implicitHeight)

    Rectangle {
        id: box
        objectName: "glimpseBox"
        visible: readingCard.hasGlimpse
        x: 8
        y: 8
        width: column.implicitWidth + 12
        height: column.implicitHeight + 12
        radius: 14
        color: theme.panel
        border.color: theme.cardBorder
        opacity: readingCard.glimpseAlpha
        Behavior on opacity { enabled: readingCard.animated; NumberAnimation { duration: readingCard.glimpseFadeMS } }
        Accessible.role: Accessible.Graphic
        Accessible.name: readingCard.glimpseLabel

        Column {
            id: column
            x: 6
            y: 6
            spacing: 5
            Picture { objectName: "glimpsePicture"; visible: readingCard.glimpseHasPicture; width: 132; height: 99
                      image: readingCard.glimpsePicture }
            Row {
                spacing: 4
                Label { text: "\u25C9"; font.pixelSize: 11; color: theme.secondaryText }
                Label { objectName: "glimpseCaption"; text: readingCard.glimpseCaption; textFormat: Text.PlainText
                        font.pixelSize: 11; color: theme.secondaryText; elide: Text.ElideRight
                        width: Math.min(implicitWidth, 132 - 15) }
            }
        }
    }
}
