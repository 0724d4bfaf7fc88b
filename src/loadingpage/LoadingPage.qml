import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// The first page: an orange page with a white turning ring while the start-up routing asks the store.
Page {
    id: page
    objectName: "loadingPage"
    background: Rectangle { color: Theme.seed }

    BusyIndicator {
        anchors.centerIn: parent
        running: true
        Material.accent: "#FFFFFF"
    }

    StartupRouting {
        id: routing
        onHomePageChosen: page.StackView.view.replace(null, Qt.resolvedUrl("../home/HomePage.qml"))
        onSetupPageChosen: page.StackView.view.replace(null, Qt.resolvedUrl("../setup/SetupPage.qml"))
    }

    Component.onCompleted: routing.initSettingsOnceDrawn(page)
}
