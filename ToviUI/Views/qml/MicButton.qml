import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0
import QtQuick.Layouts

// The push-to-talk button at the composer's leading end: a click steps the
// listening mode, a press held long enough talks, the context menu picks a
// mode. Every rule is the bridge's.
Item {
    id: button
    objectName: "micButton"
    readonly property color teal: theme.tealText
    implicitWidth: row.implicitWidth + 4 + (mic.expanded ? 6 : 0)
    implicitHeight: 36
    scale: mic.pressing ? 0.94 : 1
    Behavior on scale { NumberAnimation { duration: 120 } }

    // Tab reaches it: Space steps the mode as a click does, the menu key
    // opens the listening menu.
    activeFocusOnTab: true
    Keys.onSpacePressed: mic.stepMode()
    Keys.onMenuPressed: menu.popup(button, 0, button.height)

    Accessible.role: Accessible.Button
    Accessible.name: "Microphone"
    Accessible.description: "Changes listening mode"
    Accessible.onPressAction: mic.stepMode()
    // Read as the value by assistive tools.
    property string accessibleValue: mic.modeName

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && !mic.pressing
    ToolTip.text: mic.help

    RowLayout {
        id: row
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Item {
            implicitWidth: 32
            implicitHeight: 32
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: mic.expanded ? button.teal : palette.windowText
                opacity: mic.expanded ? 0.18 : 0.06
            }
            // The keyboard's mark, as on the app's buttons.
            Rectangle {
                objectName: "focusRing"
                visible: button.activeFocus
                anchors.fill: parent
                anchors.margins: -3
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: theme.focusRing
            }
            Canvas {
                id: ring
                objectName: "levelRing"
                anchors.fill: parent
                property bool arc: mic.arcVisible
                property real end: mic.arcEnd
                property bool active: mic.expanded
                onArcChanged: requestPaint()
                onEndChanged: requestPaint()
                onActiveChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 1.5
                    if (active) {
                        ctx.strokeStyle = theme.faded(theme.teal, 0.35)
                        ctx.beginPath()
                        ctx.arc(16, 16, 15.25, 0, 2 * Math.PI)
                        ctx.stroke()
                    }
                    if (arc) {
                        ctx.strokeStyle = button.teal
                        ctx.lineWidth = 2
                        ctx.lineCap = "round"
                        ctx.beginPath()
                        ctx.arc(16, 16, 15, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * end)
                        ctx.stroke()
                    }
                }
            }
            Icon {
                objectName: "micSymbol"
                anchors.centerIn: parent
                width: 15
                height: 15
                name: mic.symbol
                color: mic.expanded ? button.teal : theme.secondaryText
                accent: theme.ember
                Accessible.ignored: true
            }
        }
        Label {
            objectName: "micLabel"
            visible: mic.expanded && text !== ""
            text: mic.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: theme.secondaryText
        }
    }

    // The press: a click steps the mode, a hold talks; moving 120 points
    // away ends the talk.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        property point from
        onPressed: (mouse) => {
            if (mouse.button === Qt.RightButton) { menu.popup(); return }
            from = Qt.point(mouse.x, mouse.y)
            mic.down()
        }
        onPositionChanged: (mouse) => { if (pressed) mic.moved(mouse.x - from.x, mouse.y - from.y) }
        onReleased: (mouse) => { if (mouse.button === Qt.LeftButton) mic.up() }
        onCanceled: mic.focusLost()
    }

    Menu {
        id: menu
        objectName: "listeningMenu"
        title: "Listening"
        Repeater {
            model: mic.modeNames
            delegate: MenuItem {
                required property int index
                required property string modelData
                text: modelData
                checkable: true
                checked: index === mic.modeIndex
                onTriggered: mic.pickMode(index)
                // The picked mode is marked with the app's check.
                indicator: SymbolMark {
                    objectName: "modeMark"
                    x: parent.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    size: 12
                    name: "checkmark"
                    color: theme.text
                    visible: parent.checked
                }
            }
        }
    }

    Connections {
        target: Window.window
        function onActiveChanged() { if (!Window.window.active) mic.focusLost() }
    }
    Component.onDestruction: mic.disappeared()
}
