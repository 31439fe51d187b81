import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A slider row: the slider moves freely, every write lands on the step
// (the bridge snaps it); the value text is the bridge's.
SettingsLine {
    id: row
    property string field
    property real from
    property real to
    // The keyboard's step; the bridge snaps every write to the field's own.
    property real step
    property string display
    Slider {
        objectName: "slider_" + row.field
        Layout.preferredWidth: 160
        from: row.from; to: row.to; stepSize: row.step
        value: settings.draft[row.field]
        onMoved: settings.setField(row.field, value)
        Accessible.name: row.title
    }
    Label { text: row.display; textFormat: Text.PlainText; font.weight: Font.Medium; horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: 58; Accessible.ignored: true }
}
