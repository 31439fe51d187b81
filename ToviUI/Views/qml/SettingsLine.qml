import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One row of a settings card: title and detail on the left, a control on
// the right; where the card is too narrow for both side by side, the
// control goes under the texts.
GridLayout {
    id: line
    property string title
    property string detail
    default property alias control: slot.data
    readonly property bool stacked: width > 0 && width + 0.5 < texts.Layout.minimumWidth + columnSpacing + slot.implicitWidth
    columns: stacked ? 1 : 2
    Layout.fillWidth: true
    // Its width is the card's: the control moves under the texts rather
    // than pushing the row past the card's edge.
    Layout.minimumWidth: texts.Layout.minimumWidth
    Layout.minimumHeight: 26
    Layout.topMargin: 12
    Layout.bottomMargin: 12
    columnSpacing: 16
    rowSpacing: 8
    ColumnLayout {
        id: texts
        Layout.fillWidth: true
        Layout.minimumWidth: 140
        spacing: 3
        Label { text: line.title; textFormat: Text.PlainText; font.weight: Font.Medium; Layout.fillWidth: true; wrapMode: Text.Wrap }
        Label { visible: line.detail !== ""; text: line.detail; textFormat: Text.PlainText; font.pixelSize: 12; color: theme.secondaryText
                wrapMode: Text.Wrap; Layout.fillWidth: true }
        Accessible.name: line.title
        Accessible.description: line.detail
    }
    // The control keeps its own width; the texts wrap instead.
    RowLayout { id: slot; spacing: 8; Layout.preferredWidth: implicitWidth
                Layout.minimumWidth: implicitWidth }
}
