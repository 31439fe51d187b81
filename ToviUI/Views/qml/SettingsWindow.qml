import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings window: the pane list and the pane shown. Every control
// writes the working copy through the bridge, which saves it by itself.
ApplicationWindow {
    id: window
    objectName: "settingsWindow"
    title: "Settings"
    width: 860
    height: 640
    minimumWidth: 720
    minimumHeight: 480
    visible: false

    Shortcut { sequence: "Ctrl+W"; onActivated: window.close() }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ListView {
            id: paneList
            objectName: "paneList"
            Layout.preferredWidth: 190
            Layout.fillHeight: true
            model: settings.paneTitles
            currentIndex: settings.pane
            keyNavigationEnabled: true
            focus: true
            onCurrentIndexChanged: if (currentIndex !== settings.pane) settings.showPane(currentIndex)
            delegate: SelectableRow {
                required property string modelData
                required property int index
                objectName: "pane_" + modelData
                width: ListView.view.width
                text: modelData
                symbol: settings.paneSymbols[index]
                highlighted: settings.pane === index
                font.bold: highlighted
                onClicked: settings.showPane(index)
            }
        }
        ScrollView {
            id: scroller
            objectName: "paneScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: Math.min(scroller.availableWidth - 64, 640)
                x: 32
                spacing: 24
                Item { Layout.preferredHeight: 0 }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Label { objectName: "paneTitle"; text: settings.title; textFormat: Text.PlainText; font.pixelSize: 26
                            font.bold: true; Accessible.role: Accessible.Heading }
                    Label { text: settings.subtitle; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: theme.secondaryText
                            Layout.fillWidth: true }
                }
                Loader {
                    Layout.fillWidth: true
                    sourceComponent: [modelPane, voicePane, shortcutsPane, safetyPane, privacyPane, advancedPane,
                                      permissionsPane][settings.pane]
                }
                Item { Layout.preferredHeight: 16 }
            }
        }
    }

    Component { id: modelPane; SettingsModelForm {} }

    // The apps to hide, chosen from those installed.
    Dialog {
        id: appPicker
        objectName: "appPicker"
        property var apps: []
        property var chosen: []
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 420
        height: 420
        title: "Choose apps " + assistantName + " should never look at."
        contentItem: ListView {
            clip: true
            model: appPicker.apps
            // A drawn mark: the style's check picture is a texture the
            // software renderer keeps past the window's end.
            delegate: SelectableRow {
                required property var modelData
                readonly property bool picked: appPicker.chosen.indexOf(modelData.id) >= 0
                objectName: "pick_" + modelData.id
                width: ListView.view.width
                text: (picked ? "\u2611 " : "\u2610 ") + modelData.name
                Accessible.role: Accessible.CheckBox
                Accessible.checked: picked
                onClicked: {
                    const next = appPicker.chosen.filter((id) => id !== modelData.id)
                    if (!picked) next.push(modelData.id)
                    appPicker.chosen = next
                }
            }
        }
        footer: DialogButtonBox {
            PlainButton { objectName: "hideChosenApps"; text: "Hide from " + assistantName; enabled: appPicker.chosen.length > 0
                     DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
            PlainButton { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        }
        onAccepted: settings.hideApps(appPicker.chosen)
    }

    Component {
        id: voicePane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                title: "Voice input"
                SettingsLine {
                    title: "Listening mode"; detail: settings.listenDetail
                    SettingsPicker {
                        objectName: "listenMode"
                        model: [{ text: "Off", value: "off" }, { text: "Always listening", value: "continuous" },
                                { text: "Wake word", value: "wakeWord" }]
                        textRole: "text"; valueRole: "value"
                        selected: settings.draft.listenMode
                        onActivated: settings.setField("listenMode", currentValue)
                        Accessible.name: "Listen"
                    }
                }
                SettingsLine {
                    visible: settings.draft.listenMode === "wakeWord"
                    title: "Wake word"
                    TextField { objectName: "wakeWord"; Layout.preferredWidth: 230; text: settings.draft.wakeWord
                                placeholderText: assistantName; onTextEdited: settings.setField("wakeWord", text)
                                Accessible.name: "Wake word" }
                }
                SettingsSlider {
                    title: "Pause before " + assistantName + " acts"; detail: "A longer pause gives you more time to finish speaking."
                    field: "endSilenceMS"; from: 300; to: 1200; step: 10; display: settings.pauseDisplay
                }
            }
            SettingsCard {
                title: "Feedback"
                SettingsSwitch { title: "Sounds"; detail: "Play a sound for listening, requests, questions, results and errors."
                                 field: "sounds" }
                SettingsLine { title: "Text replies"
                               detail: assistantName + " shows replies in its window and on the floating bar. It reads a reply aloud only when you click Read aloud." }
            }
        }
    }

    Component {
        id: shortcutsPane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                title: "Global shortcuts"
                // A fixed count, so a change redraws the rows instead of
                // making them again under a click.
                Repeater {
                    model: 3
                    delegate: SettingsLine {
                        required property int index
                        readonly property var modelData: settings.shortcuts[index]
                        title: modelData.title; detail: modelData.detail
                        ColumnLayout {
                            spacing: 4
                            Layout.maximumWidth: 220
                            RowLayout {
                                PlainButton { objectName: "recorder_" + modelData.title; text: modelData.button
                                         highlighted: modelData.recording; Accessible.name: modelData.title + " shortcut"
                                         onClicked: settings.pressRecorder(index) }
                                ToviButton { visible: modelData.showsRemove; symbol: "xmark"; compact: true; circle: true
                                             Accessible.name: modelData.removeLabel; onClicked: settings.removeShortcut(index) }
                            }
                            Label { visible: modelData.note !== ""; text: modelData.note; textFormat: Text.PlainText
                                    objectName: "recorderNote_" + modelData.title
                                    font.pixelSize: 11; wrapMode: Text.Wrap; Layout.maximumWidth: 220
                                    color: modelData.noteIsHint ? theme.secondaryText : theme.fail }
                        }
                    }
                }
            }
            SettingsCard {
                title: "Other ways to stop"
                SettingsLine { title: "With the keyboard"
                               detail: "Works across apps. When a question is open, Esc declines it. Press twice to stop."
                               Label { text: "Esc"; color: theme.secondaryText } }
                SettingsLine { title: "By voice"; detail: "While " + assistantName + " is listening."
                               Label { text: "\u201cStop\u201d"; color: theme.secondaryText } }
            }
        }
    }

    Component {
        id: safetyPane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                title: "How " + assistantName + " helps"
                Repeater {
                    model: settings.autonomyChoices
                    delegate: SettingsChoice {
                        required property var modelData
                        objectName: "autonomy_" + modelData.value
                        title: modelData.title; caption: modelData.caption
                        selected: settings.draft.autonomy === modelData.value
                        onClicked: settings.setField("autonomy", modelData.value)
                    }
                }
            }
            SettingsPractice {}
            SettingsCard {
                title: "Limits per task"
                SettingsLine {
                    title: "Active time"; detail: "Time spent waiting for your answer doesn\u2019t count."
                    SettingsPicker { objectName: "taskMinutes"; model: settings.minuteOptions; textRole: "label"; valueRole: "value"
                               selected: settings.draft.taskMinutes
                               onActivated: settings.setField("taskMinutes", currentValue); Accessible.name: "Active time" }
                }
                SettingsLine {
                    title: "Tool calls"; detail: "A model reply can contain several actions. These limits don\u2019t cap provider charges."
                    SettingsPicker { objectName: "taskRounds"; model: settings.roundOptions; textRole: "label"; valueRole: "value"
                               selected: settings.draft.taskRounds
                               onActivated: settings.setField("taskRounds", currentValue); Accessible.name: "Tool calls" }
                }
            }
            SettingsCard {
                title: "Manual control"
                SettingsLine {
                    title: "When you move the mouse or type"; detail: settings.takeoverDetail
                    SettingsPicker { objectName: "takeover"; textRole: "text"; valueRole: "value"
                               model: [{ text: "Stop the task", value: "stop" }, { text: "Keep going", value: "ignore" }]
                               selected: settings.draft.takeover
                               onActivated: settings.setField("takeover", currentValue) }
                }
            }
            SettingsCard {
                title: "Hidden apps"
                SettingsLine {
                    title: settings.hiddenAppsTitle; detail: settings.hiddenAppsDetail
                    PlainButton { objectName: "addHiddenApp"; text: "+ Add app\u2026"
                             onClicked: { appPicker.apps = settings.appsToHide(); appPicker.chosen = []; appPicker.open() } }
                }
                Repeater {
                    model: settings.hiddenApps.length
                    delegate: SettingsLine {
                        required property int index
                        readonly property var modelData: settings.hiddenApps[index]
                        title: modelData.name; detail: modelData.detail
                        ToviButton { objectName: "removeHiddenApp"; symbol: "minus"; compact: true; circle: true
                                 ToolTip.visible: hovered; ToolTip.text: "Remove from hidden apps"
                                 Accessible.name: "Remove " + modelData.id + " from hidden apps"
                                 onClicked: settings.removeHiddenApp(modelData.id) }
                    }
                }
            }
        }
    }

    Component {
        id: privacyPane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                title: "Local storage"
                SettingsSwitch { title: "Keep history"; detail: "Show past requests and their steps in Activity."; field: "keepHistory" }
                SettingsSwitch { title: "Action log"; detail: "Save a local record of clicks and keystrokes."; field: "auditLog" }
                SettingsSwitch { title: "Include typed text in the log"; detail: "Text " + assistantName + " types can contain sensitive information."
                                 field: "auditIncludesTypedText"; enabledHere: settings.draft.auditLog === true }
                PlainButton { objectName: "revealAuditLog"; flat: true; text: "Show action log in Finder"
                         enabled: settings.draft.auditLog === true; onClicked: settings.revealAuditLog()
                         Layout.topMargin: 8; Layout.bottomMargin: 8 }
            }
            SettingsCard {
                title: "Data sharing"
                SettingsSwitch { title: "Prepare the screen while I type or speak"; field: "prepareScreen"
                                 detail: assistantName + " can send visible control text to the model before you submit. Turn this off to skip advance looks and partial speech actions. Separate live sessions keep streaming." }
                SettingsLine { title: "Speech"; detail: settings.worded("Native speech recognition runs on this Mac. Browser dictation and live audio may use an online provider.") }
                SettingsLine { title: "Screen content"; detail: "Requests can include screenshots and control text. A decision model can also receive controls. Paired phones can see shared content." }
                SettingsLine { title: "Analytics"; detail: assistantName + " doesn\u2019t collect usage statistics." }
            }
        }
    }

    Component {
        id: advancedPane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                visible: settings.offersDesktopChoice || settings.offersLoginStart
                title: "This computer"
                SettingsLine {
                    visible: settings.offersDesktopChoice
                    title: "Where " + assistantName + " works"; detail: settings.desktopQuestion
                    SettingsPicker { objectName: "settingsDesktop"; model: settings.desktopChoices; textRole: "title"
                                     valueRole: "value"; selected: settings.desktopChoice
                                     onActivated: settings.chooseDesktop(currentValue)
                                     Accessible.name: "Where " + assistantName + " works" }
                }
                SettingsLine {
                    id: loginLine
                    visible: settings.offersLoginStart
                    title: "Start " + assistantName + " when you log in"
                    detail: "It starts with your desktop, on the desktop chosen above."
                    Switch { objectName: "switch_startAtLogin"; checked: settings.startsAtLogin
                             onToggled: settings.setStartsAtLogin(checked); Accessible.name: loginLine.title }
                }
            }
            SettingsCard {
                title: "Input"
                Repeater {
                    model: settings.inputChoices
                    delegate: SettingsChoice {
                        required property var modelData
                        objectName: "input_" + modelData.value
                        title: modelData.title; caption: modelData.caption
                        selected: settings.draft.inputStyle === modelData.value
                        onClicked: settings.setField("inputStyle", modelData.value)
                    }
                }
            }
            SettingsCard {
                title: "While " + assistantName + " works"
                SettingsSwitch { title: "Show pointer"; field: "showPointer"
                                 detail: "Mark each click on screen. The marker stays out of " + assistantName + "\u2019s screenshots." }
                SettingsSwitch { title: "Show floating bar"; field: "showBar"
                                 detail: "Show Stop while " + assistantName + " works or listens in the background. Messages and questions still appear when this is off." }
            }
            SettingsCard {
                title: "What the model sees"
                SettingsSlider { title: "Screenshot size"; detail: "A longer edge makes small text easier to read."
                                 field: "screenshotEdge"; from: 768; to: 2048; step: 64; display: settings.pixelsDisplay }
                SettingsSlider { title: "Controls listed"; detail: "Sending fewer control names speeds up requests."
                                 field: "maxElements"; from: 60; to: 500; step: 10; display: settings.countDisplay }
                SettingsSwitch { title: "Read on-screen text and icons from pictures"; field: "readPictures"
                                 detail: settings.worded("Where an app lists few controls (a game, a canvas), " + assistantName + " reads the picture on this Mac and numbers what it finds. Experimental: slower, and not yet better than reading the list alone.") }
            }
        }
    }

    Component {
        id: permissionsPane
        ColumnLayout {
            spacing: 24
            SettingsCard {
                title: "Required"
                Repeater {
                    model: settings.requiredPermissions.length
                    delegate: SettingsPermission { required property int index
                                                   permission: settings.requiredPermissions[index]; target: settings }
                }
            }
            SettingsCard {
                visible: settings.voicePermissions.length > 0
                title: "Voice"
                Repeater {
                    model: settings.voicePermissions.length
                    delegate: SettingsPermission { required property int index
                                                   permission: settings.voicePermissions[index]; target: settings }
                }
            }
        }
    }
}
