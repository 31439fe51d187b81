import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovi.Views 1.0

// The sign-in screen: two ways in, the progress while one runs (and while
// an attempt waits on its page, how the browser went, the page's link to
// copy and Cancel), the service's message, where the hosted model sends
// screen content, and the link to the privacy page when one is configured.
Item {
    objectName: "signInView"
    focus: true
    Keys.onReturnPressed: app.signIn(true)
    Keys.onEnterPressed: app.signIn(true)
    Keys.onEscapePressed: signInPage.cancel()

    OnboardingBackdrop { anchors.fill: parent }

    // Centred while it fits; in a window made shorter than it, it scrolls.
    Flickable {
        objectName: "signInScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 24)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 18
            Icon { objectName: "signInIcon"; name: "AppIcon"; color: theme.text; accent: theme.ember; Accessible.ignored: true
                   Layout.preferredWidth: 92; Layout.preferredHeight: 92; Layout.alignment: Qt.AlignHCenter }
            Label { text: "Sign in to " + app.assistantName; font.pixelSize: 26; font.bold: true; Layout.alignment: Qt.AlignHCenter }
            Label { text: "Use the email address your " + app.assistantName + " administrator approved."; color: theme.secondaryText
                    wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
            BusyIndicator { visible: app.signInBusy; running: app.signInBusy; Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
            Label { visible: app.signInBusy; text: "Checking your account…"; Layout.alignment: Qt.AlignHCenter }
            // How the browser went and the page's link, kept together.
            ColumnLayout {
                visible: signInPage.waiting
                spacing: 6
                Layout.fillWidth: true
                Label { objectName: "browserLine"; text: signInPage.browserLine
                        color: signInPage.browserFailed ? theme.fail : theme.text; Layout.alignment: Qt.AlignHCenter }
                Label { objectName: "browserReason"; visible: signInPage.browserReason !== ""; text: signInPage.browserReason
                        textFormat: Text.PlainText; color: theme.secondaryText; font.pixelSize: 12; wrapMode: Text.Wrap
                        maximumLineCount: 2; elide: Text.ElideRight; horizontalAlignment: Text.AlignHCenter
                        Layout.maximumWidth: 435; Layout.fillWidth: true; Layout.alignment: Qt.AlignHCenter }
                Label { text: signInPage.linkHint; color: theme.secondaryText; Layout.topMargin: 6
                        Layout.alignment: Qt.AlignHCenter }
                RowLayout {
                    spacing: 6
                    Layout.alignment: Qt.AlignHCenter
                    // Its start in view: the address and the page it names.
                    TextField { objectName: "signInLink"; text: signInPage.link; readOnly: true; selectByMouse: true
                                onTextChanged: cursorPosition = 0
                                font.pixelSize: 12; Layout.preferredWidth: 340
                                Accessible.name: "Sign-in link" }
                    PlainButton { objectName: "copySignInLink"; text: signInPage.copyLabel; onClicked: signInPage.copyLink() }
                }
            }
            PlainButton { objectName: "cancelSignIn"; visible: signInPage.waiting; text: "Cancel"
                          Layout.alignment: Qt.AlignHCenter; onClicked: signInPage.cancel() }
            PlainButton { objectName: "signInGoogle"; visible: !app.signInBusy; text: "Sign in with Google"; highlighted: true
                     Layout.alignment: Qt.AlignHCenter; onClicked: app.signIn(true) }
            PlainButton { objectName: "signInEmail"; visible: !app.signInBusy; text: "Sign in with email"; flat: true
                     Layout.alignment: Qt.AlignHCenter; onClicked: app.signIn(false) }
            Label { objectName: "accountMessage"; visible: app.hasAccountMessage; text: app.accountMessage
                    textFormat: Text.PlainText; color: theme.fail; wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
            Rectangle { height: 1; Layout.preferredWidth: 300; color: theme.divider; Layout.alignment: Qt.AlignHCenter }
            Label {
                text: app.assistantName + " Fast sends requests and relevant screen content to Amazon Bedrock through " + app.assistantName + ". If you select Runpod, it can also process this content. Use sample data until your organization approves sensitive information."
                color: theme.secondaryText; font.pixelSize: 12; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter
                Layout.maximumWidth: 435; Layout.fillWidth: true; Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "privacyLink"
                visible: mainView.privacyAddress !== ""
                text: "Privacy"; color: theme.link; font.underline: true; Layout.alignment: Qt.AlignHCenter
                Accessible.role: Accessible.Link; Accessible.name: text
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: mainView.openPrivacyPage() }
            }
        }
    }
}
