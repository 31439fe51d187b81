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
    indicator: SymbolMark {
        x: picker.width - width - 10
        y: (picker.height - height) / 2
        size: 12
        name: "chevron.down"
        color: theme.text
    }
    delegate: ItemDelegate {
        id: entry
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
            color: entry.highlighted ? theme.onFill : theme.indigoText
        }
    }
}
