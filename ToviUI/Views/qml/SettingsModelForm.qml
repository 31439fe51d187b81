import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The model provider form over the form bridge: nothing is stored until
// Save; the key field is never filled back in.
ColumnLayout {
    id: form
    property bool condensed: false
    Layout.fillWidth: true
    spacing: 24
    Component.onCompleted: modelForm.appear()

    SettingsCard {
        title: form.condensed ? "" : "Connection"
        SettingsLine {
            visible: modelForm.accountModel
            title: "Account"; detail: modelForm.accountDetail
            PlainButton { text: "Other providers\u2026"; onClicked: modelForm.useOtherProviders() }
        }
        SettingsLine {
            visible: !modelForm.accountModel
            title: "Use your account"; detail: modelForm.accountOffer
            PlainButton { objectName: "useAccountModel"; text: assistantName + " Fast"; enabled: modelForm.canUseAccountModel
                     onClicked: modelForm.useAccountModel() }
        }
        SettingsLine {
            visible: !modelForm.accountModel
            title: "Provider"; detail: modelForm.providerHelp
            SettingsPicker {
                objectName: "providerPicker"
                model: modelForm.providers
                currentIndex: modelForm.provider
                onActivated: (index) => modelForm.setProvider(index)
                Accessible.name: "Provider"
            }
        }
        SettingsLine {
            visible: !modelForm.accountModel && modelForm.showsAddress
            title: "Server address"
            TextField {
                objectName: "serverAddress"
                Layout.preferredWidth: 260
                text: modelForm.baseURL
                placeholderText: "http://127.0.0.1:18000/v1"
                onTextEdited: modelForm.setBaseURL(text)
                Accessible.name: "Server address"
            }
            SettingsPicker {
                objectName: "presets"
                displayText: "Presets"
                model: modelForm.presets
                onActivated: (index) => modelForm.usePreset(index)
                ToolTip.visible: hovered && !popup.visible
                ToolTip.text: "Fill in a server address"
            }
        }
        SettingsLine {
            visible: !modelForm.accountModel && modelForm.showsAddress
            title: "Where requests go"; detail: modelForm.destinations
        }
        SettingsLine {
            visible: !modelForm.accountModel && modelForm.showsModel
            title: "Model"
            TextField {
                objectName: "modelName"
                Layout.preferredWidth: 200
                text: modelForm.modelName
                placeholderText: modelForm.modelPrompt
                onTextEdited: modelForm.setModelName(text)
                Accessible.name: "Model"
            }
            // The model in use, cut short where the row has no room for it all.
            SettingsPicker {
                objectName: "modelMenu"
                Layout.preferredWidth: 150
                displayText: modelForm.modelName !== "" ? modelForm.modelName : currentText
                model: modelForm.modelMenu
                selected: modelForm.modelName
                Accessible.name: "Choose a model"
                onActivated: (index) => { if (modelForm.modelMenu.length > 0 && currentText !== "Refresh to load models")
                                              modelForm.setModelName(currentText) }
            }
            ToviButton { objectName: "refreshModels"; symbol: "arrow.clockwise"; compact: true; circle: true
                         Accessible.name: "Refresh models"
                         ToolTip.visible: hovered; ToolTip.text: modelForm.refreshHelp
                         onClicked: modelForm.refreshModels() }
        }
        SettingsLine {
            visible: !modelForm.accountModel && modelForm.showsKey
            title: "API key"; detail: modelForm.keyDetail
            TextField {
                id: keyField
                objectName: "apiKey"
                Layout.preferredWidth: 260
                echoMode: TextInput.Password
                placeholderText: modelForm.keyPrompt
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                onTextEdited: modelForm.setKey(text)
                Connections { target: modelForm; function onChanged() { if (!modelForm.hasTypedKey) keyField.clear() }
                              function onKeyFieldWanted() { keyField.forceActiveFocus() } }
                Component.onCompleted: if (modelForm.keyWanted) keyField.forceActiveFocus()
                Accessible.name: "API key"
            }
            PlainButton { objectName: "removeKey"; visible: modelForm.showsRemoveKey; text: "Remove key"
                     onClicked: modelForm.removeKey() }
        }
        SettingsLine {
            visible: !modelForm.accountModel && modelForm.showsTier
            title: "Speed tier"; detail: "Optional, if your plan supports it."
            TextField { Layout.preferredWidth: 230; text: modelForm.tier; placeholderText: "Default"
                        onTextEdited: modelForm.setTier(text); Accessible.name: "Speed tier" }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12; Layout.bottomMargin: 12
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                RowLayout { spacing: 6; Layout.fillWidth: true
                SymbolMark { visible: modelForm.testLook === "passed" || modelForm.testLook === "failed"
                             Layout.alignment: Qt.AlignTop; Layout.topMargin: 1
                             name: modelForm.testLook === "passed" ? "checkmark.circle.fill" : "xmark.circle.fill"
                             color: modelForm.testLook === "failed" ? theme.fail : theme.okText }
                Label { objectName: "testResult"; Layout.fillWidth: true; wrapMode: Text.Wrap; textFormat: Text.PlainText
                        text: modelForm.testText
                        color: modelForm.testLook === "failed" ? theme.fail : modelForm.testLook === "passed" ? theme.okText
                             : modelForm.testLook === "note" || modelForm.testLook === "running" ? theme.secondaryText : theme.text }
                }
                SettingsServerHint { visible: modelForm.showsServerHint }
            }
            PlainButton { objectName: "testModel"; text: modelForm.testTitle.replace(/&/g, "&&"); Accessible.name: modelForm.testTitle; enabled: !modelForm.testing; onClicked: modelForm.test() }
            PlainButton { objectName: "saveModel"; text: "Save"; highlighted: modelForm.dirty; enabled: modelForm.dirty
                     onClicked: modelForm.save() }
        }
    }

    SettingsCard {
        visible: !form.condensed && (modelForm.showsStatus || modelForm.showsHostPicker || modelForm.showsHours)
        title: assistantName + " server"
        RowLayout {
            visible: modelForm.showsStatus
            Layout.fillWidth: true
            Layout.topMargin: 8; Layout.bottomMargin: 8
            spacing: 8
            Rectangle { width: 8; height: 8; radius: 4; Accessible.ignored: true
                        color: modelForm.statusIndicator === "ok" ? theme.okText : modelForm.statusIndicator === "problem" ? theme.fail
                               : modelForm.statusIndicator === "busy" ? theme.secondaryText : theme.warnText }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Label { objectName: "statusTitle"; text: modelForm.statusTitle; textFormat: Text.PlainText; font.weight: Font.Medium
                        wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label { visible: text !== ""; text: modelForm.statusDetail; textFormat: Text.PlainText; font.pixelSize: 12
                        color: theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            }
            Repeater {
                model: modelForm.statusControls.length
                delegate: PlainButton { required property int index
                                   readonly property var control: modelForm.statusControls[index]
                                   text: control ? control.title : ""
                                   onClicked: modelForm.statusControl(control.id) }
            }
        }
        SettingsLine {
            visible: modelForm.showsHostPicker
            title: "Start server on"
            SettingsPicker { model: ["AWS", "Runpod"]; currentIndex: modelForm.serverHost
                       onActivated: (index) => modelForm.setServerHost(index)
                       ToolTip.visible: hovered && !popup.visible
                       ToolTip.text: "Applies to manual and scheduled starts" }
        }
        SettingsLine {
            visible: modelForm.showsHours
            title: "Server hours"
            detail: modelForm.hoursSummary
            PlainButton { objectName: "hoursToggle"; visible: modelForm.canEditHours; text: modelForm.hoursToggleTitle
                     onClicked: modelForm.toggleHours() }
            PlainButton { objectName: "hoursOff"; visible: modelForm.hoursOn; text: "Turn off"
                     Accessible.name: "Turn off server hours"; onClicked: modelForm.turnOffHours() }
        }
        ColumnLayout {
            objectName: "hoursEditor"
            visible: modelForm.showsHours && modelForm.canEditHours && modelForm.hoursExpanded
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            spacing: 8
            RowLayout {
                spacing: 8
                Label { text: "From" }
                TimePicker { objectName: "hoursStart"; name: "Start time"; minutes: modelForm.hoursStart
                             onPicked: (minutes) => modelForm.setHoursStart(minutes) }
                Label { text: "to" }
                TimePicker { objectName: "hoursEnd"; name: "End time"; minutes: modelForm.hoursEnd
                             onPicked: (minutes) => modelForm.setHoursEnd(minutes) }
            }
            SettingsPicker { objectName: "hoursRepeats"; model: ["Next time only", "Weekdays", "Every day"]
                             currentIndex: modelForm.hoursRepeats; onActivated: (index) => modelForm.setHoursRepeats(index)
                             Accessible.name: "Repeat" }
            Label { text: (modelForm.hoursEmpty ? "\u2139 " : "") + modelForm.hoursNote; textFormat: Text.PlainText
                    wrapMode: Text.Wrap; Layout.fillWidth: true; font.pixelSize: 12
                    color: modelForm.hoursEmpty ? theme.emberText : theme.secondaryText }
            RowLayout {
                spacing: 8
                PlainButton { objectName: "hoursTurnOn"; visible: !modelForm.hoursOn; text: "Turn on server hours"; highlighted: true
                         enabled: !modelForm.hoursEmpty; onClicked: modelForm.requestHoursOn() }
                PlainButton { visible: modelForm.hoursOn; text: "Revert"; enabled: modelForm.canRevertHours
                         onClicked: modelForm.revertHours() }
                PlainButton { objectName: "hoursUpdate"; visible: modelForm.hoursOn; text: "Update hours"; highlighted: true
                         enabled: modelForm.canUpdateHours; onClicked: modelForm.requestHoursUpdate() }
            }
        }
        Dialog {
            objectName: "hoursConfirm"
            visible: modelForm.hoursConfirming
            modal: true
            anchors.centerIn: Overlay.overlay
            title: modelForm.hoursConfirmTitle
            width: 480
            contentItem: Label { text: modelForm.hoursConfirmMessage; textFormat: Text.PlainText; wrapMode: Text.Wrap }
            footer: DialogButtonBox {
                PlainButton { objectName: "hoursConfirmButton"; text: modelForm.hoursConfirmButton
                         DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
                PlainButton { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            }
            onAccepted: modelForm.confirmHours()
            onRejected: modelForm.dismissHours()
        }
    }
}
