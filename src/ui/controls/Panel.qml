import QtQuick

// A raised rounded box on the dark background (cards, the sign-in panel).
Rectangle {
    radius: Theme.radiusLarge
    color: Theme.surface
    border.width: Theme.borderWidth
    border.color: Theme.border
}
