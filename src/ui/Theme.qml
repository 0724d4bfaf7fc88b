pragma Singleton
import QtQuick

// Colours of the light Material 3 scheme derived from the seed #FF9800.
QtObject {
    readonly property color seed: "#FF9800"
    readonly property color primary: "#8B5000"
    readonly property color onPrimary: "#FFFFFF"
    readonly property color surface: "#FFF8F4"
    readonly property color onSurface: "#211A14"
    readonly property color error: "#F44336"
}
