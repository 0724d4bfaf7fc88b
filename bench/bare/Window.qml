import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 910
    height: 540
    visible: true

    Page {
        anchors.fill: parent
        background: Rectangle { color: "#FF9800" }

        BusyIndicator {
            anchors.centerIn: parent
            running: true
            Material.accent: "#FFFFFF"
        }
    }
}
