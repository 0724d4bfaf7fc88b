import QtQuick
import Kelvra

// The medium-emphasis button: a transparent pill with a thin outline.
M3Button {
    containerColor: "transparent"
    labelColor: Theme.primary
    outlineColor: Theme.outline
}
