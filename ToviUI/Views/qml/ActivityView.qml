import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The finished requests by day, the search, the selected request's detail
// and clearing the history after a confirmation.
Item {
    id: page
    objectName: "activityView"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                TextField {
                    objectName: "activitySearch"
                    placeholderText: "Search activity"
                    text: activity.query
                    Layout.preferredWidth: 260
                    onTextEdited: activity.search(text)
                }
                Item { Layout.fillWidth: true }
                ToviButton {
                    objectName: "clearHistoryButton"
                    symbol: "trash"
                    compact: true
                    text: "Clear history"
                    enabled: activity.clearEnabled
                    ToolTip.visible: hovered; ToolTip.text: "Clear history"
                    onClicked: activity.askClear()
                }
            }
        }
        RowLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item {
                // Narrower in a narrow window (860 wide beside the viewer), so that the detail keeps its room.
                Layout.preferredWidth: page.width >= 760 ? 320 : 280
                Layout.fillHeight: true
                Unavailable {
                    objectName: "noActivity"
                    visible: activity.listState === 0
                    symbol: "clock"; title: "No activity yet"; body: activity.noActivityText
                }
                Unavailable {
                    objectName: "noResults"
                    visible: activity.listState === 1
                    symbol: "magnifyingglass"; title: "No Results for \u201C" + activity.query + "\u201D"
                    body: "Check the spelling or try a new search."
                }
                ListView {
                    objectName: "activityList"
                    visible: activity.listState === 2
                    anchors.fill: parent
                    anchors.margins: 8
                    clip: true
                    model: activity.sections
                    delegate: ColumnLayout {
                        required property var modelData
                        width: ListView.view.width
                        spacing: 2
                        Label { text: modelData.title; textFormat: Text.PlainText; font.bold: true; color: theme.secondaryText
                                font.pixelSize: 11; topPadding: 8; leftPadding: 8 }
                        Repeater {
                            model: modelData.rows
                            delegate: SelectableRow {
                                id: rowItem
                                required property var modelData
                                objectName: "activityRow_" + modelData.id
                                Layout.fillWidth: true
                                highlighted: activity.selection === modelData.id
                                Accessible.name: modelData.accessible
                                onClicked: activity.select(modelData.id)
                                contentItem: ColumnLayout {
                                    spacing: 3
                                    RowLayout {
                                        spacing: 6
                                        Item {
                                            Layout.preferredWidth: 14; Layout.preferredHeight: 14
                                            ToviSpinner { visible: rowItem.modelData.spinner; size: 11; anchors.centerIn: parent }
                                            SymbolMark { visible: !rowItem.modelData.spinner; anchors.centerIn: parent; size: 14
                                                         name: rowItem.modelData.symbolName; glyph: rowItem.modelData.symbol
                                                         color: theme.tint(rowItem.modelData.colour) }
                                        }
                                        Label { text: rowItem.modelData.text; textFormat: Text.PlainText; elide: Text.ElideRight
                                                font.weight: Font.Medium; Layout.fillWidth: true }
                                    }
                                    RowLayout {
                                        spacing: 6
                                        Layout.leftMargin: 20
                                        Label { text: rowItem.modelData.time; textFormat: Text.PlainText; font.pixelSize: 11
                                                color: theme.secondaryText }
                                        Label { text: "\u00B7"; font.pixelSize: 11; color: theme.secondaryText }
                                        Label { text: rowItem.modelData.steps; font.pixelSize: 11; color: theme.secondaryText }
                                        Label { text: "\u00B7"; font.pixelSize: 11; color: theme.secondaryText }
                                        Label { text: rowItem.modelData.duration; font.pixelSize: 11; color: theme.secondaryText }
                                        SymbolMark { visible: rowItem.modelData.instant; size: 11; color: theme.emberText
                                                     name: rowItem.modelData.instantSymbolName
                                                     glyph: rowItem.modelData.instantSymbol
                                                     Accessible.ignored: false; Accessible.name: "Instant" }
                                        SymbolMark { visible: rowItem.modelData.spoken; size: 11; color: theme.secondaryText
                                                     name: rowItem.modelData.spokenSymbolName
                                                     glyph: rowItem.modelData.spokenSymbol
                                                     Accessible.ignored: false; Accessible.name: "Spoken" }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Rectangle { width: 1; Layout.fillHeight: true; color: theme.divider }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Unavailable {
                    objectName: "selectRequest"
                    visible: !activity.hasDetail
                    symbol: "list.bullet.rectangle"; title: "Select a request"
                    body: "See every step " + app.assistantName + " took and how long each one took."
                }
                ScrollView {
                    id: detailScroll
                    objectName: "activityDetail"
                    visible: activity.hasDetail
                    anchors.fill: parent
                    clip: true
                    ColumnLayout {
                        id: detailColumn
                        objectName: "activityDetailColumn"
                        width: Math.min(680, detailScroll.width - 48)
                        x: 24
                        y: 24
                        spacing: 16
                        Label { objectName: "detailDate"; text: activity.detailDate; textFormat: Text.PlainText
                                font.pixelSize: 11; color: theme.secondaryText }
                        Loader {
                            active: activity.hasDetail
                            Layout.fillWidth: true
                            // As wide as the column: a long request or footer wraps in it.
                            sourceComponent: TaskEntry { entry: activity.detail; width: detailColumn.width }
                        }
                        RowLayout {
                            spacing: 8
                            ToviButton { objectName: "editRequest"; symbol: "pencil"; text: "Edit request"
                                         enabled: activity.editEnabled; onClicked: activity.edit() }
                            ToviButton { objectName: "doAgain"; symbol: "arrow.clockwise"; text: "Do this again"
                                         enabled: activity.againEnabled; onClicked: activity.again() }
                            Item { Layout.fillWidth: true }
                        }
                        Item { height: 24 }
                    }
                }
            }
        }
    }

    Dialog {
        id: clearDialog
        objectName: "clearHistoryDialog"
        title: "Clear all history?"
        modal: true
        anchors.centerIn: parent
        width: 420
        visible: activity.confirmingClear
        closePolicy: Popup.CloseOnEscape
        onRejected: activity.cancelClear()
        onClosed: if (activity.confirmingClear) activity.cancelClear()
        contentItem: Label {
            text: app.worded("Every past request and its steps will be removed from this Mac. This cannot be undone.")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            PlainButton { objectName: "confirmClear"; text: "Clear history"; DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                     onClicked: activity.clear() }
            PlainButton { objectName: "cancelClear"; text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
    }
}
