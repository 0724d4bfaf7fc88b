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

    // The card above the button, the two centred together; as wide as the page, so that the card
    // centres on the page whatever its width.
    Item {
        id: column
        anchors.centerIn: parent
        width: parent.width
        // The card keeps a gap of 10 to the button; without a message the button stands alone.
        height: (setup.hasErrorMessage ? errorCard.height + 10 : 0) + selectButton.height

        // Shown only while there is a message; takes no space otherwise.
        M3Card {
            id: errorCard
            objectName: "errorCard"
            visible: setup.hasErrorMessage
            anchors.horizontalCenter: parent.horizontalCenter
            padding: 5

            Row {
                id: errorRow
                ErrorIcon {
                    id: errorIcon
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.pageError
                }
                Item { width: 10; height: 1 }
                // One line: a message too wide for the window is set smaller, down to 9 px, so that the
                // card keeps 20 px to each side of the window; below 9 px it would be cut at its end.
                Label {
                    id: errorText
                    objectName: "errorText"
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property real room: page.width - 2 * 20 - 2 * errorCard.padding - errorIcon.width - 10 - 10
                    readonly property int fullPixelSize: fullSizeText.font.pixelSize
                    width: Math.min(implicitWidth, room)
                    text: setup.errorMessage
                    color: Theme.pageError
                    font.weight: 700
                    font.pixelSize: fullSize.advanceWidth <= room
                                    ? fullPixelSize
                                    : Math.max(9, Math.floor(fullPixelSize * room / fullSize.advanceWidth))
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Item { width: 10; height: 1 }
            }
        }
        // The message at the theme's default size, to measure it.
        Label {
            id: fullSizeText
            objectName: "errorTextAtFullSize"
            visible: false
            font.weight: 700
        }
        TextMetrics {
            id: fullSize
            font: fullSizeText.font
            text: setup.errorMessage
        }
        M3ElevatedButton {
            id: selectButton
            objectName: "selectFolderButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            text: "Select your Battleborn directory"
            onClicked: setup.selectBattlebornFolder()
        }
    }

    // Under the button, outside the column, so that the button does not move when it shows.
    BusyIndicator {
        objectName: "setupBusy"
        anchors.top: column.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: 32
        height: 32
        running: setup.busy
        visible: running
        Material.accent: "#FFFFFF"
        Accessible.name: "Checking the folder"
    }
}
