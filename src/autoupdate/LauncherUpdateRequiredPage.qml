import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// Covers the whole window while the launcher replaces itself; it stays until the process ends.
Page {
    objectName: "launcherUpdateRequiredPage"
    background: Rectangle { color: Theme.seed }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Updating the Kelvra launcher..."
            color: "#FFFFFF"
            font.weight: Font.Bold
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
            Material.accent: "#FFFFFF"
        }
    }
}
