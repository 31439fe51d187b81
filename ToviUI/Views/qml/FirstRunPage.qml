import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The frame of a first-run step: a large title, its caption and the step's
// content, at most 600 wide and centred, scrolling when taller than the window.
// Set close enough that the model step's form, with the model server's state
// above it, ends on screen at the window's default height.
ScrollView {
    id: page
    property string title
    property string caption
    default property alias content: body.data
    contentWidth: availableWidth
    ColumnLayout {
        width: Math.min(page.availableWidth - 48, 600)
        x: (page.availableWidth - width) / 2
        spacing: 16
        Item { Layout.preferredHeight: 0 }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Label { objectName: "firstRunTitle"; text: page.title; textFormat: Text.PlainText; font.pixelSize: 30; font.bold: true
                    wrapMode: Text.Wrap; Layout.fillWidth: true }
            Label { text: page.caption; textFormat: Text.PlainText; font.pixelSize: 15; color: theme.secondaryText; wrapMode: Text.Wrap
                    Layout.fillWidth: true }
        }
        ColumnLayout { id: body; Layout.fillWidth: true; spacing: 16 }
        Item { Layout.preferredHeight: 8 }
    }
}
