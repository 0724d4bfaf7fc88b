import QtQuick
import Kelvra

// The high-emphasis button: a filled pill in the primary colour.
M3Button {
    containerColor: Theme.primary
    labelColor: Theme.textOnPrimary
}
