import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The first run: the step dots and "Skip setup", the step shown, Back and
// Continue (Return presses Continue, or "Start using Lanternfly" last).
FocusScope {
    id: flow
    objectName: "firstRun"
    Component.onCompleted: { onboarding.appeared(); forceActiveFocus() }
    Keys.onReturnPressed: onboarding.primary()
    Keys.onEnterPressed: onboarding.primary()

    OnboardingBackdrop { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.topMargin: 16
            Row {
                objectName: "firstRunDots"
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: onboarding.dotsLabel
                Repeater {
                    model: 3
                    delegate: Rectangle { required property int index; height: 6; radius: 3
                                          width: onboarding.dotWidth(index, onboarding.step)
                                          Behavior on width { enabled: orb.animated
                                                              NumberAnimation { duration: theme.spring } }
                                          color: index === onboarding.step ? theme.ember : theme.fieldBorder }
                }
            }
            Item { Layout.fillWidth: true }
            PlainButton { objectName: "skipSetup"; flat: true; text: "Skip setup"; onClicked: onboarding.skip() }
        }
        // The steps slide past each other: forward from the right, back from
        // the left; a plain fade under reduced motion; at once where nothing
        // moves (the tests).
        StackView {
            id: steps
            objectName: "firstRunSteps"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // The step shown, set only here (a binding would move before the change is seen).
            property int shown: -1
            Component.onCompleted: shown = onboarding.step
            property bool forward: true
            readonly property var pages: [welcomeStep, modelStep, talkStep]
            readonly property int travel: theme.reduceMotion ? 0 : width
            initialItem: pages[onboarding.step]
            Connections {
                target: onboarding
                function onChanged() {
                    if (onboarding.step === steps.shown) return
                    steps.forward = onboarding.step > steps.shown
                    steps.shown = onboarding.step
                    steps.replace(null, steps.pages[onboarding.step], {},
                                  orb.animated ? StackView.Transition : StackView.Immediate)
                }
            }
            replaceEnter: Transition {
                ParallelAnimation {
                    NumberAnimation { property: "x"; from: steps.forward ? steps.travel : -steps.travel; to: 0
                                      duration: theme.spring; easing.type: Easing.OutCubic }
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: theme.spring }
                }
            }
            replaceExit: Transition {
                ParallelAnimation {
                    NumberAnimation { property: "x"; from: 0; to: steps.forward ? -steps.travel : steps.travel
                                      duration: theme.spring; easing.type: Easing.OutCubic }
                    NumberAnimation { property: "opacity"; from: 1; to: 0; duration: theme.spring }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24; Layout.rightMargin: 24; Layout.bottomMargin: 24
            ToviButton { objectName: "firstRunBack"; visible: onboarding.showsBack; text: "Back"
                         onClicked: onboarding.back() }
            Item { Layout.fillWidth: true }
            ToviButton { objectName: "firstRunPrimary"; text: onboarding.primaryTitle; kind: "affirm"
                         onClicked: onboarding.primary() }
        }
    }

    Component {
        id: welcomeStep
        FirstRunPage {
            title: app.worded(assistantName + " uses your Mac for you.")
            caption: "Ask out loud or type. " + assistantName + " looks at the screen, then clicks, types and opens things in your other apps while you watch, or while you get on with something else."
            RowLayout {
                spacing: 16
                PresenceOrb { objectName: "welcomeOrb"; look: welcomeOrb; size: 56 }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Label { text: "It shows every step and how long it took."; font.weight: Font.Medium }
                    Label { text: "Say \u201cstop\u201d to interrupt. Esc declines a question. Press it again to stop."; color: theme.secondaryText
                            wrapMode: Text.Wrap; Layout.fillWidth: true }
                }
            }
            SettingsPractice {}
            // Where it works, asked in one sentence; the practice desktop until chosen.
            SettingsCard {
                visible: onboarding.offersDesktopChoice
                SettingsLine {
                    title: "Where " + assistantName + " works"; detail: onboarding.desktopQuestion
                    SettingsPicker { objectName: "firstRunDesktop"; model: onboarding.desktopChoices; textRole: "title"
                                     valueRole: "value"; selected: onboarding.desktopChoice
                                     onActivated: onboarding.chooseDesktop(currentValue)
                                     Accessible.name: "Where " + assistantName + " works" }
                }
            }
            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Label { text: "To see and act, " + assistantName + " needs these"; font.pixelSize: 12; color: theme.secondaryText }
                SettingsCard {
                    Repeater {
                        model: onboarding.permissions.length
                        delegate: SettingsPermission { required property int index
                                                       permission: onboarding.permissions[index]; target: onboarding }
                    }
                }
            }
        }
    }

    Component {
        id: modelStep
        FirstRunPage {
            title: "Choose how " + assistantName + " thinks."
            caption: onboarding.modelCaption
            SettingsCard {
                visible: onboarding.showsServerStatus && modelForm.statusTitle !== ""
                RowLayout {
                    Layout.topMargin: 8; Layout.bottomMargin: 8
                    Label { text: modelForm.statusTitle; textFormat: Text.PlainText; font.weight: Font.Medium }
                    Label { text: modelForm.statusDetail; textFormat: Text.PlainText; color: theme.secondaryText; Layout.fillWidth: true
                            wrapMode: Text.Wrap }
                }
            }
            SettingsModelForm { condensed: true }
        }
    }

    Component {
        id: talkStep
        FirstRunPage {
            title: "Talk to it. Stop it any time."
            caption: assistantName + " is easiest to use without touching anything."
            SettingsCard {
                Repeater {
                    model: onboarding.tips
                    delegate: ColumnLayout {
                        required property var modelData
                        Layout.topMargin: 12; Layout.bottomMargin: 12
                        spacing: 2
                        Label { text: modelData.title; textFormat: Text.PlainText; font.bold: true }
                        Label { text: modelData.detail; textFormat: Text.PlainText; font.pixelSize: 11; color: theme.secondaryText }
                    }
                }
            }
            SettingsCard {
                title: "Before your first request"
                SettingsLine {
                    title: "How " + assistantName + " helps"; detail: onboarding.autonomyDetail
                    SettingsPicker { objectName: "firstRunAutonomy"; model: onboarding.autonomyChoices; textRole: "title"; valueRole: "value"
                               selected: onboarding.autonomy
                               onActivated: onboarding.chooseAutonomy(currentValue); Accessible.name: "How " + assistantName + " helps" }
                }
            }
            ColumnLayout {
                spacing: 8
                Layout.fillWidth: true
                Label { text: "Try it"; font.pixelSize: 12; color: theme.secondaryText }
                RowLayout {
                    Layout.fillWidth: true
                    TextField { id: tryField; objectName: "tryIt"; Layout.fillWidth: true; font.pixelSize: 14
                                placeholderText: "Ask " + assistantName + " to do something"
                                Keys.onReturnPressed: (event) => { event.accepted = true; if (onboarding.tryIt(text)) text = "" } }
                    ToviButton { objectName: "tryItSend"; symbol: "arrow.up"; kind: "affirm"; circle: true
                                 enabled: onboarding.canSend(tryField.text)
                                 Accessible.name: "Send"; onClicked: if (onboarding.tryIt(tryField.text)) tryField.text = "" }
                }
                RowLayout {
                    spacing: 8
                    Repeater {
                        model: onboarding.examples
                        delegate: PlainButton { required property string modelData; text: modelData; flat: true
                                           onClicked: tryField.text = modelData }
                    }
                }
            }
        }
    }
}
