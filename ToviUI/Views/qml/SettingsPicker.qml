import QtQuick
import QtQuick.Controls

// A picker with a drawn arrow: the style's arrow picture is a texture the
// software renderer keeps past the window's end.
ComboBox {
    id: picker
    indicator: Label {
        x: picker.width - width - picker.rightPadding / 2
        y: (picker.height - height) / 2
        text: "\u25BE"
        Accessible.ignored: true
    }
}
