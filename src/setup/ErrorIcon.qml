import QtQuick

// The error symbol: a filled circle with an exclamation mark, at the standard icon size.
Item {
    id: icon
    property color color: "#F44336"
    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: icon.color

        Rectangle {
            x: 9; y: 5
            width: 2; height: 7
            color: "white"
        }
        Rectangle {
            x: 9; y: 13.5
            width: 2; height: 2
            color: "white"
        }
    }
}
