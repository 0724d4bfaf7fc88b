import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Kelvra

// A Material 3 snackbar at the bottom of the window showing the launcher's one current message: the
// sentence, its action if it has one, and a close button. It comes and goes with the message.
Item {
    id: snackbar
    objectName: "snackbar"

    readonly property bool shown: Notifications.shown

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: shown ? 16 : -height
    // As wide as the sentence on one line needs, within the window; a longer one wraps.
    width: Math.min(parent.width - 32,
                    Math.max(344, content.leftPadding + sentence.advanceWidth + content.spacing * 2
                                  + (action.visible ? action.implicitWidth : 0) + close.implicitWidth
                                  + content.rightPadding + 1))
    height: Math.max(48, sentenceText.implicitHeight)
    visible: opacity > 0
    opacity: shown ? 1 : 0
    z: 10

    Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: Notifications.message

    TextMetrics {
        id: sentence
        font: sentenceText.font
        text: Notifications.message
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Theme.inverseSurface
        layer.enabled: true
        layer.effect: ElevationEffect { elevation: 3 }
    }

    Row {
        id: content
        anchors.fill: parent
        leftPadding: 16
        rightPadding: 4
        spacing: 4

        Label {
            id: sentenceText
            objectName: "snackbarText"
            anchors.verticalCenter: parent.verticalCenter
            width: snackbar.width - content.leftPadding - content.rightPadding - content.spacing * 2
                   - (action.visible ? action.implicitWidth : 0) - close.implicitWidth
            topPadding: 14
            bottomPadding: 14
            text: Notifications.message
            color: Theme.inverseOnSurface
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        Button {
            id: action
            objectName: "snackbarAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: Notifications.actionText !== ""
            text: Notifications.actionText
            flat: true
            font.capitalization: Font.MixedCase
            font.weight: Font.Medium
            Material.foreground: Theme.inversePrimary
            Accessible.name: text
            onClicked: Notifications.triggerAction()
        }
        ToolButton {
            id: close
            objectName: "snackbarClose"
            anchors.verticalCenter: parent.verticalCenter
            Material.foreground: Theme.inverseOnSurface
            Accessible.name: "Dismiss"
            onClicked: Notifications.dismiss()
            // Material's close icon, drawn: the typeface has no cross to set it in.
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Repeater {
                    model: [45, -45]
                    Rectangle {
                        required property int modelData
                        anchors.centerIn: parent
                        width: 19.8
                        height: 2
                        rotation: modelData
                        antialiasing: true
                        color: close.Material.foreground
                    }
                }
            }
        }
    }
}
