import QtQuick
import Kelvra

// The keyboard focus indicator: a ring drawn just outside the control, so that it stays visible on
// any container colour.
Rectangle {
    anchors.fill: parent
    anchors.margins: -4
    color: "transparent"
    border.width: 3
    border.color: Theme.secondary
}
