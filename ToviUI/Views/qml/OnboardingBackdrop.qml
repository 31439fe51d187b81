import QtQuick

// The backdrop of the first run and the sign-in screen: a soft wash of
// colour that takes no input.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0.33, 0.36, 0.93, 0.10) }
        GradientStop { position: 1; color: Qt.rgba(0.16, 0.74, 0.76, 0.08) }
    }
}
