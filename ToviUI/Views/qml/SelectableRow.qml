import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0

// A row of a list the person picks from (the sidebar, the settings panes,
// Activity): the picked row on the selection colour, its text as readable
// there as anywhere. With a `symbol`, the app's icon of it leads the row,
// in the text's colour when picked and the secondary colour otherwise.
// The keyboard on it shows a ring.
ItemDelegate {
    id: row
    property string symbol
    property real symbolSize: 16
    property color symbolColour: highlighted ? theme.text : theme.secondaryText
    palette.light: theme.selectionFill
    palette.highlightedText: theme.text
    leftPadding: symbol === "" ? 12 : 12 + symbolSize + 8
    // The keyboard's mark, drawn over the row's ground.
    Rectangle {
        objectName: "focusRing"
        visible: row.visualFocus
        anchors.fill: parent
        anchors.margins: 2
        radius: 6
        color: "transparent"
        border.width: 2
        border.color: theme.focusRing
    }
    Icon {
        objectName: "rowIcon"
        visible: row.symbol !== ""
        name: row.symbol
        width: row.symbolSize
        height: row.symbolSize
        color: row.symbolColour
        accent: theme.ember
        Accessible.ignored: true
        x: 12
        anchors.verticalCenter: parent.verticalCenter
    }
}
