import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// The PvE content: the chosen mission and character, each above a strip of icon tiles to choose
// from, and the launch button. Only the labels show the selection.
ContentPanel {
    id: panel
    required property HomePageState homeState

    Column {
        x: 20
        y: panel.height * 0.15
        width: panel.width - 40

        Label {
            objectName: "missionLabel"
            text: "Selected PvE Mission: " + panel.homeState.pveMissions.value(panel.homeState.mapToLoad)
            color: "#FFFFFF"
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        IconStrip {
            objectName: "missionStrip"
            width: parent.width
            height: 192
            name: "Missions"
            selectedIndex: panel.homeState.pveMissions.indexOf(panel.homeState.mapToLoad)
            // The mission art is a square with rounded corners, 6 px inside its 192 px icon.
            artInset: 6 / 192
            artRadius: 22 / 192
            model: panel.homeState.pveMissions
            onTileTapped: index => panel.homeState.selectMission(index)
        }
        Label {
            objectName: "characterLabel"
            text: "Selected Character: " + panel.homeState.pveCharacters.value(panel.homeState.characterToLoad)
            color: "#FFFFFF"
            font.pixelSize: 20
            font.weight: Font.Bold
        }
        IconStrip {
            objectName: "characterStrip"
            width: parent.width
            height: 88
            name: "Characters"
            selectedIndex: panel.homeState.pveCharacters.indexOf(panel.homeState.characterToLoad)
            // The character art is a disc that fills its icon but for a 4 px margin of 176.
            artInset: 4 / 176
            artRadius: 0.5 - 4 / 176
            model: panel.homeState.pveCharacters
            onTileTapped: index => panel.homeState.selectCharacter(index)
        }
        Item {
            width: 1
            height: 10
        }
        M3FilledButton {
            id: launchButton
            objectName: "launchButton"
            width: parent.width
            // Stays enabled while a launch runs: a press then is ignored.
            text: panel.homeState.launchButtonText
            Accessible.description: panel.homeState.launchButtonDescription
            containerColor: Theme.seed
            labelColor: "#FFFFFF"
            font.weight: Font.Bold
            onClicked: panel.homeState.launchGame()

            BusyIndicator {
                objectName: "launchBusy"
                anchors.verticalCenter: parent.verticalCenter
                x: (parent.width - launchButton.contentItem.contentWidth) / 2 - width - 8
                width: 24
                height: 24
                padding: 2
                running: panel.homeState.launchInProgress
                visible: running
                Material.accent: "#FFFFFF"
            }
        }
    }
}
