import QtQuick
import QtQuick.Controls

// A key's name on a small rounded cap ("return" shows as ⏎): beside a
// button's title, drawn light on a filled one (`onAccent`). The button it
// sits in carries the label for accessibility.
Label {
    property string key
    property bool onAccent: false
    text: theme.keyCap(key)
    textFormat: Text.PlainText
    font.pixelSize: 10
    font.weight: Font.DemiBold
    // On a neutral button the text's own colour: the secondary one is too faint at this size.
    color: onAccent ? theme.onFill : theme.text
    leftPadding: 5
    rightPadding: 5
    topPadding: 1
    bottomPadding: 1
    background: Rectangle {
        radius: 4
        color: "transparent"
        border.width: 0.75
        border.color: parent.onAccent ? theme.faded(theme.onFill, 0.45) : theme.faded(theme.text, 0.5)
    }
    Accessible.ignored: true
}
