import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// Covers the whole window while the launcher replaces itself; it stays until the process ends. When the
// update fails, a line under the text says why and "Try again" runs the check again; while the update
// runs there is no button.
// Where the launcher comes from the system's package, it says instead which version is required and how
// to get it, with "Open download page" and "Check again"; it stays until a check finds the launcher
// current.
Page {
    id: updatePage
    objectName: "launcherUpdateRequiredPage"
    required property HomePageState homeState
    // A check run again shows as running for a moment at least, even when it fails at once as before.
    readonly property bool checking: homeState.updateCheckShown
    readonly property bool failed: homeState.launcherUpdateFailure !== "" && !checking
    readonly property bool fromPackage: homeState.launcherFromPackage
    readonly property launcherPackageGuide guide: homeState.launcherPackageGuide
    readonly property real textWidth: updatePage.width - 120
    // The page's own white bold line and spinner stay white; everything added to it (the package guide,
    // a failure and its buttons) is dark, since white text on this orange reads at only about 2:1.
    readonly property color addedText: Theme.textOnBackground

    background: Rectangle { color: Theme.seed }

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            objectName: "launcherUpdateHeadline"
            anchors.horizontalCenter: parent.horizontalCenter
            text: fromPackage ? guide.headline : "Updating the Kelvra launcher..."
            color: fromPackage ? addedText : "#FFFFFF"
            font.weight: Font.Bold
            font.pixelSize: fromPackage ? 22 : font.pixelSize
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BusyIndicator {
            objectName: "launcherUpdateBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !failed && (!fromPackage || checking)
            running: visible
            Material.accent: "#FFFFFF"
        }
        Label {
            objectName: "launcherPackageInstructions"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, textWidth)
            visible: fromPackage
            text: guide.instructions
            color: addedText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        // The command stays selectable, so that the player can copy it into a terminal.
        TextEdit {
            objectName: "launcherUpgradeCommand"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: fromPackage
            text: guide.upgradeCommand
            readOnly: true
            selectByMouse: true
            color: addedText
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.textOnPrimaryContainer
            font.family: "monospace"
            font.pixelSize: 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            objectName: "launcherDownloadHint"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, textWidth)
            visible: fromPackage
            text: guide.downloadHint
            color: addedText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            objectName: "launcherUpdateFailure"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, textWidth)
            // A reason may take two lines (what the server offers and what it announced); it is never cut.
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            visible: failed
            text: homeState.launcherUpdateFailure
            color: addedText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        M3OutlinedButton {
            objectName: "tryAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: failed && !fromPackage
            text: "Try again"
            labelColor: addedText
            outlineColor: addedText
            onClicked: homeState.retryUpdateCheck()
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            visible: fromPackage

            M3FilledButton {
                objectName: "openDownloadPageButton"
                text: "Open download page"
                onClicked: homeState.openLauncherDownloadPage()
            }
            M3OutlinedButton {
                objectName: "checkAgainButton"
                text: "Check again"
                enabled: !checking
                labelColor: addedText
                outlineColor: addedText
                onClicked: homeState.retryUpdateCheck()
            }
        }
        // When the last check ended, shown once it is over: one run again that ends as before is seen
        // to have run.
        Label {
            objectName: "lastUpdateCheck"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: (failed || fromPackage) && !checking && text !== ""
            text: homeState.currentDownloadIcon.lastCheck
            color: addedText
            font.pixelSize: 12
        }
    }
}
