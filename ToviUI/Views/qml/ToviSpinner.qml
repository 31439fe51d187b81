import QtQuick
import QtQuick.Controls

// An activity mark in a square of `size` points that turns while it can be
// seen, and stands still under reduced motion.
Label {
    id: spinner
    property real size: 12
    text: "\u25D4"
    width: size
    height: size
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: theme.secondaryText
    Accessible.name: "In progress"
    RotationAnimation on rotation {
        objectName: "spinnerTurn"
        // Against the orb's turn.
        from: 0; to: -360; duration: 900; loops: Animation.Infinite
        direction: RotationAnimation.Counterclockwise
        running: theme.spinnerTurns(theme.reduceMotion, spinner.visible && spinner.opacity > 0, spinner.Window.visibility)
        onRunningChanged: if (!running) spinner.rotation = 0
    }
}
