import QtQuick
import QtQuick.Controls
import Kelvra

// The game folder under the switches: its label, the stored folder on one line (elided in the middle
// when long), and a button that asks for the folder again.
Item {
    id: row
    required property HomePageState homeState

    width: parent.width
    height: 20 + line.height

    Row {
        id: line
        x: 20
        y: 20
        spacing: 16

        Label {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: "Game Folder"
            color: "#FFFFFF"
            font.weight: Font.Black
        }
        Label {
            objectName: "gameFolderText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - line.x - label.width - changeButton.width - 2 * line.spacing)
            text: row.homeState.gameFolder
            color: "#FFFFFF"
            elide: Text.ElideMiddle
            wrapMode: Text.NoWrap
        }
        M3OutlinedButton {
            id: changeButton
            objectName: "changeGameFolderButton"
            text: "Change\u2026"
            labelColor: "#FFFFFF"
            outlineColor: Theme.seed
            onClicked: row.homeState.changeGameFolder()
        }
    }
}
