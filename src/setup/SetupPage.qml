import QtQuick
import QtQuick.Controls
import Kelvra

// The first-run page: asks for the game folder until one holding the game executable is chosen.
Page {
    id: page
    objectName: "setupPage"
    background: Rectangle { color: Theme.seed }

    SetupPageState {
        id: setup
        onHomePageChosen: page.StackView.view.replace(null, Qt.resolvedUrl("../home/HomePage.qml"))
    }

    Column {
        anchors.centerIn: parent
        spacing: 0

        // Shown only while there is a message; takes no space otherwise.
        M3Card {
            id: errorCard
            objectName: "errorCard"
            visible: setup.hasErrorMessage
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 5

            Row {
                ErrorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.pageError
                }
                Item { width: 10; height: 1 }
                Label {
                    objectName: "errorText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: setup.errorMessage
                    color: Theme.pageError
                    font.weight: 700
                    wrapMode: Text.NoWrap
                }
            }
        }
        // The gap of 10 under the card belongs to it: without a message the button stands alone.
        Item {
            visible: setup.hasErrorMessage
            width: 1
            height: 10
        }

        M3ElevatedButton {
            objectName: "selectFolderButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select your Battleborn directory"
            onClicked: setup.selectBattlebornFolder()
        }
    }
}
