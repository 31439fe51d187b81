import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovi.Views 1.0

// An empty pane's symbol (of the app's icons), title and description.
ColumnLayout {
    id: pane
    property string symbol
    property string title
    property string body
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 360)
    spacing: 6
    Icon { objectName: "unavailableSymbol"; name: pane.symbol; color: theme.secondaryText; accent: theme.secondaryText
           Layout.preferredWidth: 32; Layout.preferredHeight: 32; Layout.alignment: Qt.AlignHCenter; Layout.bottomMargin: 4 }
    Label { text: pane.title; textFormat: Text.PlainText; font.bold: true; font.pixelSize: 15
            horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; Layout.fillWidth: true }
    Label { text: pane.body; textFormat: Text.PlainText; color: theme.secondaryText; wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
}
