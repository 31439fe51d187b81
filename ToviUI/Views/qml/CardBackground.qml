import QtQuick

// The rounded card behind a piece of content: the faint card fill and its
// inner border, stronger at increased contrast. No shadow.
Rectangle {
    radius: theme.radiusCard
    color: theme.cardFill
    border.color: theme.cardBorder
    border.width: theme.borderWidth
}
