import QtQuick
import QtQuick.Controls

// A row of a list the person picks from (the sidebar, the settings panes,
// Activity): the picked row on the selection colour, its text as readable
// there as anywhere.
ItemDelegate {
    palette.light: theme.selectionFill
    palette.highlightedText: theme.text
}
