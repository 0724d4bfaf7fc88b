import QtQuick
import Kelvra

// The keyboard focus indicator: a 3 px ring in the secondary colour, 2 px outside the control and
// following its shape, so that it stays visible on any container colour.
Rectangle {
    /// The corner radius of the control's shape; the ring's corners run parallel to it.
    property real controlRadius: 0
    readonly property int offset: 2

    anchors.fill: parent
    anchors.margins: -(offset + border.width)
    radius: controlRadius > 0 ? controlRadius + offset + border.width : 0
    color: "transparent"
    border.width: 3
    border.color: Theme.secondary
}
