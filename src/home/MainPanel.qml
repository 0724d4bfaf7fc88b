import QtQuick
import Kelvra

// The panel after "PLAY": the top bar, and over it the content chosen by the bar's buttons. A change
// of content fades the old one out while the new one fades in; the empty content draws nothing.
Item {
    id: panel
    required property HomePageState homeState

    TopBar {
        homeState: panel.homeState
        width: panel.width
        pageHeight: panel.height
    }

    SettingsPanel {
        objectName: "Settings"
        homeState: panel.homeState
        anchors.fill: parent
        shown: panel.homeState.mainPageState === HomePageState.Settings
    }

    PvePanel {
        objectName: "PvE"
        homeState: panel.homeState
        anchors.fill: parent
        shown: panel.homeState.mainPageState === HomePageState.PvE
    }
}
