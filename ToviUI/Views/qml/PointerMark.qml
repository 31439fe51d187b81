import QtQuick

// The click marker: the pulse ring (restarted by each new tick), the halo,
// the ring and the centre dot, in 80 x 80 points; the panel fades the whole.
Item {
    id: mark
    width: 80
    height: 80
    opacity: marker.alpha
    Behavior on opacity { enabled: marker.fading; NumberAnimation { duration: marker.fadeMS } }

    // 1 before the first tick, so the pulse ring draws nothing.
    property real progress: 1
    Connections {
        target: marker
        function onTickChanged() {
            pulse.stop()
            mark.progress = 0
            if (marker.animated) pulse.start()
        }
    }
    NumberAnimation { id: pulse; target: mark; property: "progress"; from: 0; to: 1; duration: 550
                      easing.type: Easing.OutCubic }

    Rectangle {
        objectName: "pulseRing"
        anchors.centerIn: parent
        width: marker.pulseDiameter(mark.progress)
        height: width
        radius: width / 2
        color: "transparent"
        border.color: theme.ember
        border.width: 2
        opacity: marker.pulseOpacity(mark.progress)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 52; height: 52; radius: 26
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.5; color: theme.faded(theme.ember, 0.35) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        objectName: "markerShape"
        width: 24; height: 24; radius: 12
        color: "transparent"
        border.width: 2.5
        border.color: theme.indigo
    }
    Rectangle {
        objectName: "centreDot"
        anchors.centerIn: parent
        width: 11; height: 11; radius: 5.5
        color: theme.ember
        Rectangle { x: 2; y: 2; width: 4; height: 4; radius: 2; color: theme.faded(theme.onFill, 0.55) }
    }
}
