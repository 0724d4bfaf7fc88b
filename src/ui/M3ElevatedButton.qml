import QtQuick
import Kelvra

// The raised button: a light pill that casts a shadow, for a lone action on a coloured page.
M3Button {
    containerColor: Theme.surfaceContainerLow
    labelColor: Theme.primary
    elevation: 1
}
