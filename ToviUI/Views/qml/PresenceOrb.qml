import QtQuick

// The presence orb of `look` (the live `orb` unless given another): halo,
// ring with its comet, core, and a pulse at each pointer tick; breathing or
// turning by the mood.
Item {
    id: face
    property var look: orb
    property real size: 30
    width: size
    height: size
    Accessible.role: Accessible.Indicator
    Accessible.name: assistantName
    Accessible.description: face.look.value

    property real pulse: 1
    Connections {
        target: face.look
        function onTickChanged() { if (face.look.animated) pulseRun.restart() }
    }
    NumberAnimation { id: pulseRun; target: face; property: "pulse"; from: 0; to: 1; duration: 550 }

    Rectangle {
        objectName: "orbHalo"
        visible: face.look.halo
        anchors.centerIn: parent
        width: face.size; height: width; radius: width / 2
        color: theme.faded(theme.ember, face.look.haloAlpha)
    }
    // The ring grows with the level and the breath by its size, never by a
    // transform: the software renderer draws a scaled or turned ring in
    // tiles with seams between them. Only the comet turns.
    property real breath: 1
    readonly property real ringSide: face.size * 0.78 * face.look.ringScale * face.breath
    // The breath and the turn play only where they can be seen.
    readonly property bool moving: face.look.motion !== "none"
                                   && face.look.moves(face.visible && face.opacity > 0, face.Window.visibility)
    SequentialAnimation on breath {
        objectName: "orbBreath"
        running: face.moving && face.look.motion === "breathe"
        loops: Animation.Infinite
        // The look's time is one way; the breath goes out and back.
        NumberAnimation { to: face.look.breatheScale; duration: Math.max(1, face.look.motionMS)
                          easing.type: Easing.InOutSine }
        NumberAnimation { to: 1; duration: Math.max(1, face.look.motionMS); easing.type: Easing.InOutSine }
        onRunningChanged: if (!running) face.breath = 1
    }
    Rectangle {
        anchors.centerIn: parent
        width: face.ringSide; height: width; radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: theme.indigo
        opacity: face.look.ringAlpha
    }
    Item {
        id: ringSpin
        anchors.centerIn: parent
        width: face.ringSide; height: width
        Rectangle {
            visible: face.look.comet
            x: ringSpin.width / 2 - 2; y: -2
            width: 4; height: 4; radius: 2
            color: theme.tealText
        }
        RotationAnimation on rotation { objectName: "orbTurn"; from: 0; to: 360; loops: Animation.Infinite
                                        duration: Math.max(1, face.look.motionMS)
                                        running: face.moving && face.look.motion === "spin" }
    }
    Rectangle {
        anchors.centerIn: parent
        width: face.size * 0.36 * face.look.coreScale; height: width; radius: width / 2
        color: theme.ember
        opacity: face.look.core
    }
    Rectangle {
        anchors.centerIn: parent
        objectName: "orbPulse"
        width: face.size * (0.8 + (face.look.pulseScale - 0.8) * face.pulse); height: width; radius: width / 2
        color: "transparent"
        border.color: theme.ember
        border.width: 1.5
        opacity: (1 - face.pulse) * 0.7
    }
}
