import QtQuick
import QtQuick.Controls

// The controls' plain button, with the edge every button gains at
// increased contrast (a line of the text colour at 0.55) and the focus
// ring of the style's own, drawn on a flat button too.
Button {
    id: control
    background: Rectangle {
        readonly property color fill: control.checked || control.highlighted ? control.palette.dark
                                                                             : control.palette.button
        implicitWidth: 100
        implicitHeight: 40
        visible: !control.flat || control.down || control.checked || control.highlighted || control.visualFocus
        // A flat button keeps no fill for the ring alone.
        color: control.flat && !control.down && !control.checked && !control.highlighted ? "transparent"
             : control.down ? theme.pressed(fill) : fill
        border.color: control.visualFocus ? control.palette.highlight : theme.faded(theme.text, 0.55)
        border.width: control.visualFocus ? 2 : theme.increasedContrast ? 1 : 0
    }
}
