import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A page that is not built yet says so.
Item {
    id: page
    property string title
    property string body
    property string action
    signal actionClicked()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        Label { text: page.title; textFormat: Text.PlainText; font.pixelSize: 22; font.bold: true
                Layout.alignment: Qt.AlignHCenter }
        Label { text: page.body; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: theme.secondaryText
                horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
        Button { visible: page.action !== ""; text: page.action; Layout.alignment: Qt.AlignHCenter; focus: visible
                 onClicked: page.actionClicked() }
    }
}
