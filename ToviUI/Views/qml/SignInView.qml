import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The sign-in screen: two ways in, the progress while one runs, the
// service's message, where the hosted model sends screen content, and the
// link to the privacy page when one is configured.
Item {
    objectName: "signInView"
    focus: true
    Keys.onReturnPressed: app.signIn(true)
    Keys.onEnterPressed: app.signIn(true)

    OnboardingBackdrop { anchors.fill: parent }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 18
        Label { text: "Sign in to " + app.assistantName; font.pixelSize: 26; font.bold: true; Layout.alignment: Qt.AlignHCenter }
        Label { text: "Use the email address your " + app.assistantName + " administrator approved."; color: theme.secondaryText
                wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; Layout.fillWidth: true }
        BusyIndicator { visible: app.signInBusy; running: app.signInBusy; Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 24; Layout.preferredHeight: 24 }
        Label { visible: app.signInBusy; text: "Checking your account…"; Layout.alignment: Qt.AlignHCenter }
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
