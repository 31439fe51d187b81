import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0

// The app's button in three kinds: "stop" (the ember fill), "affirm"
// (indigo toward teal) and "neutral" (a faint fill); `compact` is the
// smaller size and `circle` a round button for a symbol. A ring shows
// while the keyboard is on it; `isDefault` marks the button the keyboard
// starts on, focused however it came. A `symbol` (of the app's icons)
// leads the title, or stands alone on a round button, in the title's colour;
// a `keyCap` (a key's name) follows it in a small outlined cap.
Button {
    id: control
    property string kind: "neutral"
    property bool compact: false
    property bool circle: false
    property bool isDefault: false
    property string symbol
    property string keyCap
    readonly property real symbolSide: compact ? 13 : 15
    readonly property int side: compact ? 28 : 32
    readonly property bool ringed: visualFocus || (isDefault && activeFocus)
    font.pixelSize: compact ? theme.label : theme.body
    font.weight: Font.DemiBold
    leftPadding: circle ? 0 : (compact ? 11 : 14)
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    implicitHeight: side
    implicitWidth: circle ? side : Math.max(side, implicitContentWidth + leftPadding + rightPadding)
    opacity: enabled ? 1 : 0.45
    scale: down ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: theme.press; easing.type: Easing.OutQuad } }
    contentItem: Label {
        id: title
        text: control.text
        font: control.font
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.kind === "neutral" ? theme.text : theme.onFill
        leftPadding: control.symbol === "" ? 0 : control.symbolSide + (control.text === "" ? 0 : 6)
        rightPadding: control.keyCap === "" ? 0 : cap.implicitWidth + 6
        Icon {
            objectName: "buttonSymbol"
            visible: control.symbol !== ""
            name: control.symbol
            width: control.symbolSide
            height: control.symbolSide
            // Where the centred title's block (symbol and words) starts.
            x: Math.max(0, (title.width - title.implicitWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            color: title.color
            accent: theme.ember
            Accessible.ignored: true
        }
        Label {
            id: cap
            objectName: "buttonKeyCap"
            readonly property bool onAccent: control.kind !== "neutral"
            visible: control.keyCap !== ""
            text: control.keyCap
            font.pixelSize: 10
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            color: onAccent ? theme.onFill : theme.secondaryText
            leftPadding: 5
            rightPadding: 5
            topPadding: 1
            bottomPadding: 1
            // Where the centred title's block ends.
            x: Math.min(title.width, (title.width + title.implicitWidth) / 2) - implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            background: Rectangle {
                radius: 4
                color: "transparent"
                border.width: 0.75
                border.color: cap.onAccent ? theme.faded(theme.onFill, 0.45) : theme.faded(theme.secondaryText, 0.5)
            }
        }
    }
    background: Rectangle {
        // A capsule at its own height; a taller button (an example request) is a rounded card.
        radius: control.circle || height <= control.side + 1 ? height / 2 : theme.radiusCard
        color: control.kind === "stop" ? (control.down ? theme.pressed(theme.stopFill) : theme.stopFill)
             : control.kind === "affirm" ? "transparent"
             : theme.faded(theme.text, theme.neutralFill.a + (control.down ? 0.06 : 0))
        border.width: theme.increasedContrast || control.kind === "neutral" ? 1 : 0
        border.color: theme.increasedContrast ? theme.faded(theme.text, 0.55) : theme.faded(theme.text, 0.08)
        Rectangle {
            visible: control.kind === "affirm"
            anchors.fill: parent
            radius: parent.radius
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: control.down ? theme.pressed(theme.affirmFill) : theme.affirmFill }
                GradientStop { position: 1; color: control.down ? theme.pressed(theme.affirmFillEnd) : theme.affirmFillEnd }
            }
            border.width: theme.increasedContrast ? 1 : 0
            border.color: theme.faded(theme.text, 0.55)
        }
        Rectangle {
            objectName: "focusRing"
            visible: control.ringed
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: theme.focusRing
        }
    }
}
