import QtQuick
import QtQuick.Controls
import Kelvra

// The translucent bar across the top of the main panel: a strip while the content is empty, and
// behind the whole content otherwise. Its row holds the logo and the update-status icon at the left
// and the navigation buttons at the right.
Rectangle {
    id: bar
    objectName: "topBar"
    required property HomePageState homeState
    property real pageHeight

    height: homeState.mainPageState === HomePageState.None ? pageHeight * 0.15 : pageHeight
    color: Qt.rgba(0, 0, 0, 0.25)
    Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.Linear } }

    Item {
        anchors.fill: parent
        anchors.margins: 20

        Row {
            anchors.top: parent.top
            anchors.left: parent.left
            spacing: 5

            Image {
                width: 50
                height: 50
                source: "qrc:/assets/logo.png"
                // Decoded at the size it is shown, not the file's, and off the UI thread.
                sourceSize: Qt.size(width, height)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: "Kelvra logo"
            }
            UpdateStatusIcon {
                objectName: "updateStatusIcon"
                icon: bar.homeState.currentDownloadIcon
                onRetryRequested: bar.homeState.retryUpdateCheck()
            }
        }

        Row {
            anchors.top: parent.top
            anchors.right: parent.right
            spacing: 20

            M3OutlinedButton {
                objectName: "homeButton"
                text: "Home"
                labelColor: "#FFFFFF"
                font.weight: Font.Bold
                onClicked: bar.homeState.mainPageState = HomePageState.None
            }
            M3OutlinedButton {
                objectName: "settingsButton"
                text: "Settings"
                labelColor: "#FFFFFF"
                font.weight: Font.Bold
                onClicked: bar.homeState.mainPageState = HomePageState.Settings
            }
            M3FilledButton {
                objectName: "playPveButton"
                text: "PLAY PvE"
                font.weight: Font.Black
                onClicked: bar.homeState.mainPageState = HomePageState.PvE
            }
        }
    }
}
