import QtQuick
import QtQuick.Controls

// An activity mark in a square of `size` points that turns while shown.
Label {
    property real size: 12
    text: "\u25D4"
    width: size
    height: size
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: theme.secondaryText
    Accessible.name: "In progress"
    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: visible }
}
