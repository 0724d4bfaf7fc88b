import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Kelvra

// A Material 3 snackbar at the bottom of the window showing the launcher's one current message: the
// sentence, its action if it has one, and a close button. It comes and goes with the message.
//
// It keeps to one line, in the room the pages leave free below their lowest control ("Launch PvE!"),
// so that it never covers a control or a label. A sentence too long for that line is cut short with an
// ellipsis and given whole in a tooltip and to assistive technology. The sentence can be selected and
// copied (a folder's path in it, say): by the pointer, or with the keyboard once Tab has reached it.
// While the pointer rests on the snackbar or the keyboard is in it, a timed message stays.
Item {
    id: snackbar
    objectName: "snackbar"

    readonly property bool shown: Notifications.shown
    /// The sentence does not fit on its line.
    readonly property bool shortened: sentenceText.contentWidth > sentenceText.width + 0.5
    readonly property bool keyboardInside: sentenceText.activeFocus || action.activeFocus || close.activeFocus

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: shown ? 16 : -height
    // As wide as the sentence on one line needs, within the window.
    width: Math.min(parent.width - 32,
                    Math.max(344, content.leftPadding + sentence.advanceWidth + content.spacing * 2
                                  + (action.visible ? action.implicitWidth : 0) + close.width
                                  + content.rightPadding + 1))
    height: 48
    visible: opacity > 0
    opacity: shown ? 1 : 0
    z: 10

    Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 150 } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: Notifications.message
    Accessible.description: Notifications.message

    // Held from the moment the pointer or the keyboard arrives until both have left.
    readonly property bool held: shown && (pointer.hovered || keyboardInside)
    onHeldChanged: Notifications.hold(held)

    HoverHandler {
        id: pointer
    }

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
        // Room for a button's focus ring, which lies outside it, beside the sentence.
        spacing: 8

        TextInput {
            id: sentenceText
            objectName: "snackbarText"
            anchors.verticalCenter: parent.verticalCenter
            width: snackbar.width - content.leftPadding - content.rightPadding - content.spacing * 2
                   - (action.visible ? action.implicitWidth : 0) - close.width
            text: Notifications.message
            color: Theme.inverseOnSurface
            selectionColor: Theme.inversePrimary
            selectedTextColor: Theme.inverseSurface
            font.pixelSize: 14
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: true
            clip: true
            Accessible.name: Notifications.message
            Accessible.description: Notifications.message

            // At rest the sentence shows from its start, where the caret is put (a new text puts it at
            // the end, and the line would scroll there); the keyboard's caret scrolls along it.
            function showStart() {
                deselect();
                cursorPosition = 0;
                ensureVisible(0);
            }
            onTextChanged: showStart()
            onWidthChanged: if (!activeFocus) showStart()
            onActiveFocusChanged: if (!activeFocus) showStart()

            // The cut-off end of a sentence too long for its line.
            Rectangle {
                objectName: "snackbarEllipsis"
                visible: snackbar.shortened && !sentenceText.activeFocus
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: ellipsis.implicitWidth + 4
                height: parent.height
                color: Theme.inverseSurface
                Text {
                    id: ellipsis
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2026"
                    font: sentenceText.font
                    color: Theme.inverseOnSurface
                }
            }
        }
        M3Button {
            id: action
            objectName: "snackbarAction"
            anchors.verticalCenter: parent.verticalCenter
            visible: Notifications.actionText !== ""
            text: Notifications.actionText
            leftPadding: 12
            rightPadding: 12
            containerColor: "transparent"
            labelColor: Theme.inversePrimary
            onClicked: Notifications.triggerAction()
        }
        M3Button {
            id: close
            objectName: "snackbarClose"
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            leftPadding: 0
            rightPadding: 0
            containerColor: "transparent"
            labelColor: Theme.inverseOnSurface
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
                        color: close.labelColor
                    }
                }
            }
        }
    }

    M3ToolTip {
        objectName: "snackbarToolTip"
        visible: snackbar.shown && snackbar.shortened && (pointer.hovered || sentenceText.activeFocus)
        delay: sentenceText.activeFocus ? 0 : 500
        text: Notifications.message
        maximumWidth: snackbar.width
        x: 0
        y: -height - 4
    }
}
