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

    // The page is drawn before anything else starts: the store's worker, and the next page with all
    // it loads, come after the window's first frame.
    Connections {
        id: firstFrame
        target: page.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false;
            routing.initSettings();
        }
    }
}
