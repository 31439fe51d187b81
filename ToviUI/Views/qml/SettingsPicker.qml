import QtQuick
import QtQuick.Controls

// A picker with a drawn arrow: the style's arrow picture is a texture the
// software renderer keeps past the window's end. Given `selected`, it shows
// the entry of that value (by `valueRole`, else by its text) however late
// its model arrives, and its list marks the entry it shows. What it shows
// ends in "…" when the picker is narrower, clear of the arrow.
ComboBox {
    id: picker
    property var selected: undefined
    rightPadding: 28
    Binding on currentIndex {
        when: picker.selected !== undefined
        value: picker.count >= 0 && picker.valueRole !== "" ? picker.indexOfValue(picker.selected)
                                                              : picker.find(String(picker.selected))
    }
    contentItem: Label {
        objectName: "pickerText"
        leftPadding: 12
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: theme.text
    }
    // Open, the button takes the selection's colour, its text as readable
    // there as anywhere; at increased contrast its edge shows.
    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 40
        color: picker.down ? theme.selectionFill : picker.palette.button
        border.color: picker.visualFocus ? picker.palette.highlight : theme.fieldBorder
        border.width: picker.visualFocus ? 2 : theme.increasedContrast ? 1 : 0
    }
    indicator: SymbolMark {
        x: picker.width - width - 10
        y: (picker.height - height) / 2
        size: 12
        name: "chevron.down"
        color: theme.text
    }
    // The highlighted entry as a picked row: the text's colour on the selection's.
    delegate: ItemDelegate {
        id: entry
        palette.light: theme.selectionFill
        palette.highlightedText: theme.text
        required property int index
        readonly property bool chosen: index === picker.currentIndex
        width: ListView.view ? ListView.view.width : implicitWidth
        text: picker.textAt(index)
        highlighted: picker.highlightedIndex === index
        leftPadding: 28
        font.weight: chosen ? Font.DemiBold : Font.Normal
        Accessible.name: text
        Accessible.checkable: true
        Accessible.checked: chosen
        SymbolMark {
            objectName: "pickerMark"
            visible: entry.chosen
            name: "checkmark"
            size: 12
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            color: theme.indigoText
        }
    }
}
