import QtQuick
import Kelvra

// The keyboard focus indicator, 2 px outside the control and following its shape: a 2 px light band
// between two 1 px dark ones. Whatever lies next to it (the video at its darkest or brightest, a tile's
// art, the orange button), one of the two colours stands out from it.
Rectangle {
    id: ring
    objectName: "focusRing"
    /// The corner radius of the control's shape; the ring's corners run parallel to it.
    property real controlRadius: 0
    /// The room between the control and the ring.
    property int offset: 2
    readonly property int thickness: 4
    readonly property color lightColor: "#FFFFFF"
    readonly property color darkColor: "#000000"

    anchors.fill: parent
    anchors.margins: -(offset + thickness)
    radius: controlRadius > 0 ? controlRadius + offset + thickness : 0
    color: "transparent"
    border.width: thickness
    border.color: darkColor

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, ring.radius - 1)
        color: "transparent"
        border.width: 2
        border.color: ring.lightColor
    }
}
