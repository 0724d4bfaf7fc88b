import QtQuick
import QtQuick.Controls
import Kelvra

// The first panel: a translucent strip down the left third of the page with the logo and title at
// the top, "PLAY" in the middle and the credits at the bottom.
Item {
    id: panel
    required property HomePageState homeState

    Rectangle {
        objectName: "titleSurface"
        width: panel.width * 0.33
        height: panel.height
        color: Qt.rgba(0, 0, 0, 0.25)

        Item {
            anchors.fill: parent
            anchors.margins: 20

            Column {
                anchors.top: parent.top
                anchors.horizontalCenter: parent.horizontalCenter

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 150
                    height: 150
                    source: "qrc:/assets/logo.png"
                    // Decoded at the size it is shown, not the file's, and off the UI thread.
                    sourceSize: Qt.size(width, height)
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "Kelvra logo"
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Kelvra"
                    color: "#FFEB3B"
                    font.pixelSize: 25
                    font.weight: Font.Bold
                }
            }

            M3FilledButton {
                objectName: "playButton"
                anchors.centerIn: parent
                text: "PLAY"
                font.weight: Font.Black
                onClicked: panel.homeState.play()
            }

            Label {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: "#FFFFFF"
                text: "Launcher by the Kelvra team\nIcon by the Kelvra artists\nThanks to everyone who plays!"
            }
        }
    }
}
