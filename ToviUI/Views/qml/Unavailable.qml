import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An empty pane's symbol, title and description.
ColumnLayout {
    id: pane
    property string symbol
    property string title
    property string body
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 360)
    spacing: 6
    Label { text: pane.symbol; font.pixelSize: 28; color: theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
    Label { text: pane.title; textFormat: Text.PlainText; font.bold: true; font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; Layout.fillWidth: true }
    Label { text: pane.body; textFormat: Text.PlainText; color: theme.secondaryText; wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
}
