import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvra

// Shown instead of the launcher when another launcher of this user holds the lock but does not answer:
// a Material 3 dialog in a small window of its own, the primary action focused, Escape or the window's
// close button for Cancel.
ApplicationWindow {
    id: root
    required property UnansweringLauncherPrompt prompt

    title: "Kelvra Launcher"
    width: 480
    height: 200
    visible: false
    // The window itself is made transparent with the launcher's window options; the dialog's surface
    // is drawn here.
    background: Rectangle { color: Theme.surfaceContainerHigh }

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surfaceContainerHigh
    Material.foreground: Theme.textOnSurface

    onClosing: root.prompt.cancel()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: root.prompt.message

        Label {
            objectName: "message"
            Layout.fillWidth: true
            text: root.prompt.message
            color: Theme.textOnSurface
            font.pixelSize: 16
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Label {
            objectName: "failure"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.prompt.failure
            color: Theme.error
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            M3OutlinedButton {
                objectName: "cancelButton"
                text: "Cancel"
                enabled: !root.prompt.ending
                onClicked: root.prompt.cancel()
            }
            M3FilledButton {
                id: endButton
                objectName: "endButton"
                text: root.prompt.ending ? "Ending it…" : "End it and start"
                enabled: !root.prompt.ending
                focus: true
                Accessible.name: "End it and start"
                Accessible.description: root.prompt.ending ? text : ""
                onClicked: root.prompt.endAndStart()
            }
        }
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: root.prompt.cancel()
    }
}
