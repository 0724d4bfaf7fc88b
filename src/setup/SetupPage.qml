import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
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
        Pane {
            id: errorCard
            objectName: "errorCard"
            visible: setup.hasErrorMessage
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 5
            Material.elevation: 1
            Material.background: Theme.surface
            background: Rectangle {
                radius: 12
                color: Theme.surface
            }

            Row {
                spacing: 10
                ErrorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.pageError
                }
                Label {
                    objectName: "errorText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: setup.errorMessage
                    color: Theme.pageError
                    font.weight: 700
                    wrapMode: Text.NoWrap
                }
                Item { width: 10; height: 1 }
            }
        }

        Button {
            objectName: "selectFolderButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select your Battleborn directory"
            Accessible.name: text
            onClicked: setup.selectBattlebornFolder()
        }
    }
}
