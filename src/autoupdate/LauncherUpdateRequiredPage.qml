import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// Covers the whole window while the launcher replaces itself; it stays until the process ends. When the
// update fails, a line under the text says why and "Try again" runs the check again; while the update
// runs there is no button.
Page {
    id: updatePage
    objectName: "launcherUpdateRequiredPage"
    required property HomePageState homeState
    readonly property bool failed: homeState.launcherUpdateFailure !== ""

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
            visible: !failed
            running: visible
            Material.accent: "#FFFFFF"
        }
        Label {
            objectName: "launcherUpdateFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, updatePage.width - 40)
            elide: Text.ElideRight
            visible: failed
            text: homeState.launcherUpdateFailure
            color: "#FFFFFF"
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        M3OutlinedButton {
            objectName: "tryAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: failed
            text: "Try again"
            labelColor: "#FFFFFF"
            outlineColor: "#FFFFFF"
            onClicked: homeState.retryUpdateCheck()
        }
    }
}
