import QtQuick
import QtQuick.Controls
import QtMultimedia
import Kelvra

// The launcher's main screen: the background video under a panel switcher that shows the title
// panel until "PLAY" and the main panel from then on.
Page {
    id: page
    objectName: "homePage"
    // For what the page builds later, where "homeState" would name the built panel's own property.
    readonly property HomePageState homePageState: homeState
    background: Rectangle { color: "#000000" }

    HomePageState {
        id: homeState
        objectName: "homePageState"
        onLauncherUpdateRequired: page.StackView.view.push(Qt.resolvedUrl("../autoupdate/LauncherUpdateRequiredPage.qml"),
                                                            { homeState: homeState })
        onLauncherUpdateWithdrawn: page.StackView.view.pop(page)
    }

    // Draws nothing until the video has a picture, so the black page shows through meanwhile.
    VideoOutput {
        id: videoLayer
        anchors.fill: parent
        fillMode: VideoOutput.Stretch
    }

    // The incoming panel slides in from one page width to the left while the outgoing one slides
    // out towards the same place.
    Item {
        id: panelSwitcher
        objectName: "panelSwitcher"
        anchors.fill: parent
        readonly property string identity: homeState.currentHomePageState === HomePageState.Login ? "login" : "main"

        TitlePanel {
            objectName: "login"
            homeState: homeState
            width: parent.width
            height: parent.height
            // In page widths, so that only a change of panel animates, never a change of size.
            property real offset: panelSwitcher.identity === "login" ? 0 : -1
            x: offset * width
            visible: offset > -1
            Behavior on offset { NumberAnimation { duration: 250; easing.type: Easing.Linear } }
        }

        // Built when "PLAY" first asks for it: until then nothing of the bar, the settings or the PvE
        // strips and their icons is made, drawn or held in memory.
        Loader {
            objectName: "main"
            active: panelSwitcher.identity === "main"
            sourceComponent: MainPanel { homeState: page.homePageState }
            width: parent.width
            height: parent.height
            // In page widths, so that only a change of panel animates, never a change of size.
            property real offset: panelSwitcher.identity === "main" ? 0 : -1
            x: offset * width
            visible: offset > -1
            Behavior on offset { NumberAnimation { duration: 250; easing.type: Easing.Linear } }
        }
    }

    Component.onCompleted: {
        homeState.attachVideoOutput(videoLayer);
        homeState.start();
    }
}
