import QtQuick
import QtQuick.Controls
import Tovi.Views 1.0
import QtQuick.Layouts

// A message or a reading card over the page; its text is plain text, a
// card's drawn line by line from its light Markdown.
Pane {
    id: banner
    property string text
    property var lines: []
    property bool failure: false
    // The kind's symbol (of the app's icons); a card banner shows the reply's.
    property string symbol: failure ? "exclamationmark.triangle.fill" : "text.bubble.fill"
    signal dismissed()
    Layout.fillWidth: true
    Layout.maximumWidth: 680
    Layout.alignment: Qt.AlignHCenter
    Layout.topMargin: 8
    background: CardBackground {}
    RowLayout {
        anchors.fill: parent
        spacing: 10
        Icon { objectName: "bannerSymbol"; name: banner.symbol; color: banner.failure ? theme.warnText : theme.tealText
               accent: banner.failure ? theme.warnText : theme.tealText; Layout.preferredWidth: 16; Layout.preferredHeight: 16; Accessible.ignored: true }
        CardBody {
            objectName: "bannerCard"
            visible: banner.lines.length > 0
            lines: banner.lines
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            Accessible.name: banner.text
        }
        TextEdit {
            objectName: "bannerText"
            visible: banner.lines.length === 0
            text: banner.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            // A TextEdit is black unless told: the theme's text in every look.
            color: theme.text
            selectionColor: theme.selectionFill
            selectedTextColor: theme.text
            Layout.fillWidth: true
        }
        ToviButton { symbol: "xmark"; compact: true; circle: true; Accessible.name: "Dismiss message"
                     ToolTip.visible: hovered; ToolTip.text: "Dismiss"; onClicked: banner.dismissed() }
    }
}
