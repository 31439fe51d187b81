import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The pages and the settings panes; the selection is the router's. Tab
// stops at each row (Space picks it); a click leaves the keyboard where it
// was, in the composer.
Pane {
    objectName: "sidebar"
    padding: 0
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: [
                { title: app.assistantName, symbol: "AppIcon", badge: app.isRunning ? "Working" : "" },
                { title: "Activity", symbol: "clock.arrow.circlepath", badge: "" },
                { title: "Memory", symbol: "bookmark", badge: "" },
                { title: "Workflows", symbol: "list.bullet.rectangle", badge: app.recording ? "Recording" : "" }
            ]
            delegate: SelectableRow {
                required property var modelData
                required property int index
                objectName: "sidebarPage"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                highlighted: app.page === index
                font.bold: highlighted || index === 0
                text: modelData.title
                symbol: modelData.symbol
                // The app's own mark keeps its colours; the others follow the selection.
                symbolSize: index === 0 ? 26 : 16
                symbolColour: index === 0 ? theme.onFill : highlighted ? theme.text : theme.secondaryText
                onClicked: app.showPage(index)
                Label { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter
                        text: modelData.badge; visible: text !== ""; font.pixelSize: 10; font.bold: true; color: theme.emberText }
            }
        }
        Label { text: "Settings"; color: theme.secondaryText; font.pixelSize: 11; leftPadding: 12; topPadding: 12 }
        Repeater {
            model: app.settingsPanes
            delegate: SelectableRow {
                required property string modelData
                required property int index
                objectName: "sidebarPane"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                highlighted: app.page === 4 && app.settingsPane === index
                font.bold: highlighted
                text: modelData
                symbol: app.settingsPaneSymbols[index]
                onClicked: app.showSettingsPane(index)
                Rectangle { visible: index === 6 && app.permissionsNeedAttention; width: 7; height: 7; radius: 3.5
                            color: theme.emberText; anchors.right: parent.right; anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter; Accessible.name: "Needs attention" }
            }
        }
        Item { Layout.fillHeight: true }
        Label { text: app.assistantName + " " + app.appVersion; textFormat: Text.PlainText; color: theme.secondaryText; font.pixelSize: 11
                leftPadding: 16; bottomPadding: 12 }
    }
}
