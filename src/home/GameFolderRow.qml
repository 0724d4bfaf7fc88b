import QtQuick
import QtQuick.Controls
import Kelvra

// The game folder under the switches: its label, the stored folder on one line (elided in the middle
// when long), a button that asks for the folder again, and one that shows the log's folder, for a
// player asked to send the log.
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
            width: Math.min(implicitWidth, row.width - line.x - label.width - changeButton.width
                            - logButton.width - 3 * line.spacing)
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
        M3OutlinedButton {
            id: logButton
            objectName: "openLogFolderButton"
            text: "Open log folder"
            labelColor: "#FFFFFF"
            outlineColor: Theme.seed
            onClicked: row.homeState.openLogFolder()
        }
    }
}
