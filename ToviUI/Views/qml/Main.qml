import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main window: the sign-in screen, the first run, or the sidebar and
// the page of the router's destination. Every rule is in C++; this file
// lays out and binds.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: app.assistantName
    width: 1040
    height: 700
    minimumWidth: 860
    minimumHeight: 600
    // Shown by MainView once it is placed.
    visible: false

    readonly property bool ready: !app.signInRequired

    // What the window last announced to assistive technologies; MainView
    // sets the text and raises the alert.
    Item {
        objectName: "announcer"
        property string text
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        // The window's tool tips show their texts (step details from the
        // model or the screen among them) as plain text, never as markup
        // that could load or link.
        Component.onCompleted: ToolTip.toolTip.contentItem.textFormat = Text.PlainText
    }

    Action { id: settingsAction; text: "Settings…"; shortcut: "Ctrl+,"; enabled: window.ready
             onTriggered: { app.openSettings(); mainView.raise() } }
    Action { id: newAction; text: "New Conversation"; shortcut: "Ctrl+N"; enabled: window.ready
             onTriggered: { app.newConversation(); mainView.raise() } }
    Action { id: stopAction; text: "Stop"; shortcut: "Ctrl+."; enabled: window.ready && (app.isRunning || app.companionOpen)
             onTriggered: app.stop() }
    Action { id: listenAction; text: app.listening ? "Stop Listening" : "Start Listening"; shortcut: "Ctrl+L"
             enabled: window.ready; onTriggered: app.toggleListening() }
    Action { id: page1; text: "Conversation"; shortcut: "Ctrl+1"; enabled: window.ready
             onTriggered: { app.showPage(0); mainView.raise() } }
    Action { id: page2; text: "Activity"; shortcut: "Ctrl+2"; enabled: window.ready
             onTriggered: { app.showPage(1); mainView.raise() } }
    Action { id: page3; text: "Memory"; shortcut: "Ctrl+3"; enabled: window.ready
             onTriggered: { app.showPage(2); mainView.raise() } }
    Action { id: page4; text: "Workflows"; shortcut: "Ctrl+4"; enabled: window.ready
             onTriggered: { app.showPage(3); mainView.raise() } }

    Action { id: quitAction; text: "Quit " + app.assistantName; shortcut: "Ctrl+Q"; onTriggered: app.quit() }

    menuBar: MenuBar {
        Menu {
            title: app.assistantName
            ToviMenuItem { action: settingsAction }
            MenuItem {
                text: "Sign Out and Quit (" + app.accountEmail + ")"
                visible: app.accountEmail !== ""
                height: visible ? implicitHeight : 0
                enabled: !app.signInBusy
                onTriggered: app.signOut()
            }
            MenuSeparator {}
            ToviMenuItem { action: stopAction; visible: window.ready; height: visible ? implicitHeight : 0 }
            MenuItem {
                text: app.companionOpen ? "End Companion Session" : "Vudo && Ravod…"
                visible: window.ready; height: visible ? implicitHeight : 0
                onTriggered: app.toggleCompanion()
            }
            ToviMenuItem { action: listenAction; visible: window.ready; height: visible ? implicitHeight : 0 }
            MenuSeparator { visible: window.ready }
            ToviMenuItem { action: page1; visible: window.ready; height: visible ? implicitHeight : 0 }
            ToviMenuItem { action: page2; visible: window.ready; height: visible ? implicitHeight : 0 }
            ToviMenuItem { action: page3; visible: window.ready; height: visible ? implicitHeight : 0 }
            ToviMenuItem { action: page4; visible: window.ready; height: visible ? implicitHeight : 0 }
            MenuSeparator {}
            ToviMenuItem { action: quitAction }
        }
        Menu {
            title: "File"
            ToviMenuItem { action: newAction }
        }
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: app.signInRequired ? signIn : (app.onboardingDone ? split : firstRun)
    }
    Component { id: signIn; SignInView {} }
    Component { id: firstRun; FirstRun {} }
    Component {
        id: split
        RowLayout {
            spacing: 0
            Sidebar { Layout.preferredWidth: 210; Layout.minimumWidth: 190; Layout.maximumWidth: 260; Layout.fillHeight: true }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                Banner {
                    objectName: "messageBanner"
                    visible: app.showsMessage
                    text: app.messageText
                    failure: app.messageIsFailure
                    symbol: app.messageSymbol
                    onDismissed: app.dismissMessage()
                }
                Banner {
                    objectName: "cardBanner"
                    visible: app.showsCard
                    text: app.cardText
                    lines: app.cardLines
                    onDismissed: app.dismissCard()
                }
                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: app.page
                    ConversationPage {}
                    ActivityView { objectName: "activityPage" }
                    MemoryView { objectName: "memoryPage" }
                    WorkflowsView { objectName: "workflowsPage" }
                }
                Pane {
                    objectName: "pendingAnswerBanner"
                    visible: app.showsPendingAnswer
                    Layout.fillWidth: true
                    RowLayout {
                        anchors.fill: parent
                        Label { text: app.hasConfirm ? app.confirmQuestion : app.question; textFormat: Text.PlainText
                                elide: Text.ElideRight; Layout.fillWidth: true }
                        PlainButton { objectName: "pendingAnswerButton"; text: "Answer"; onClicked: app.answerPending() }
                    }
                }
            }
        }
    }
}
