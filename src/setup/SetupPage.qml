import QtQuick
import QtQuick.Controls
import Kelvra

// Placeholder until the game folder page is built.
Page {
    objectName: "setupPage"
    background: Rectangle { color: Theme.seed }
    Label { anchors.centerIn: parent; text: "SetupPage" }
}
