import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0

// A symbol the view is given by name: the app's icon of it, or, for one
// the set does not draw, its character (`glyph`) in the same colour.
Item {
    id: mark
    property string name
    property string glyph
    property color color: theme.secondaryText
    property real size: 15
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    Icon {
        id: drawing
        objectName: "symbolIcon"
        anchors.centerIn: parent
        width: mark.size
        height: mark.size
        name: mark.name
        color: mark.color
        accent: mark.color
        visible: drawn
    }
    Label {
        anchors.centerIn: parent
        visible: !drawing.drawn
        text: mark.glyph
        color: mark.color
    }
}
