import QtQuick

// The backdrop of the first run and the sign-in screen: a soft wash of
// colour that takes no input.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0; color: theme.faded(theme.indigo, 0.10) }
        GradientStop { position: 1; color: theme.faded(theme.teal, 0.08) }
    }
}
