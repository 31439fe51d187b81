import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A time of day as an hour and a minute, each chosen alone (so 9:10 is a
// choice); the hour is written as the person's locale writes it.
RowLayout {
    id: picker
    property int minutes: 0
    property string name
    signal picked(int minutes)
    spacing: 2
    SpinBox {
        objectName: picker.objectName + "Hour"
        from: 0; to: 23; wrap: true; editable: false
        value: Math.floor(picker.minutes / 60)
        textFromValue: (value) => modelForm.hourText(value)
        onValueModified: picker.picked(value * 60 + picker.minutes % 60)
        Accessible.name: picker.name + " hour"
    }
    Label { text: ":"; Accessible.ignored: true }
    SpinBox {
        objectName: picker.objectName + "Minute"
        from: 0; to: 59; wrap: true; editable: true
        value: picker.minutes % 60
        textFromValue: (value) => (value < 10 ? "0" : "") + value
        valueFromText: (text) => Math.max(0, Math.min(59, parseInt(text, 10) || 0))
        validator: IntValidator { bottom: 0; top: 59 }
        onValueModified: picker.picked(Math.floor(picker.minutes / 60) * 60 + value)
        Accessible.name: picker.name + " minute"
    }
}
