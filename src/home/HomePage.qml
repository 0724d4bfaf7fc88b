import QtQuick
import QtQuick.Controls
import Kelvra

// Placeholder until the home page is built.
Page {
    objectName: "homePage"
    background: Rectangle { color: "#000000" }
    Label { anchors.centerIn: parent; text: "HomePage"; color: "white" }
}
