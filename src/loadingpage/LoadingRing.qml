import QtQuick

// A turning ring with a quarter cut out, as wide as the controls' busy indicator, in Qt Quick alone:
// the ring, and over one quarter of it a square in the colour of what lies behind.
Item {
    id: ring

    property color color
    property color background

    implicitWidth: 48
    implicitHeight: 48

    Item {
        id: turning
        anchors.centerIn: parent
        width: 36
        height: 36

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: ring.color
            border.width: 4
        }
        Rectangle {
            width: parent.width / 2
            height: parent.height / 2
            color: ring.background
        }

        // On the render thread: the ring keeps turning while the window's thread loads the pages.
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1250
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
