import QtQuick
import QtQuick.Controls

// A switch row bound to one field of the working copy.
SettingsLine {
    id: row
    property string field
    property bool enabledHere: true
    Switch {
        objectName: "switch_" + row.field
        enabled: row.enabledHere
        checked: settings.draft[row.field] === true
        onToggled: settings.setField(row.field, checked)
        Accessible.name: row.title
        Accessible.description: row.detail
    }
}
