import QtQuick
import QtQuick.Templates as T
import Kelvra

// A Material 3 switch: a wide rounded track with a handle that grows when the switch is on. Only
// the switch itself is drawn; the row beside it carries the label, so set Accessible.name.
T.Switch {
    id: control

    /// Track colour while on.
    property color activeColor: Theme.primary
    property color activeHandleColor: Theme.textOnPrimary

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitIndicatorWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 4
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38

    // Space flips a focused switch everywhere; Enter and Return do so as well, as for our buttons.
    Keys.onReturnPressed: flip()
    Keys.onEnterPressed: flip()

    function flip() {
        toggle();
        toggled();
    }

    indicator: Rectangle {
        id: track
        implicitWidth: 52
        implicitHeight: 32
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.activeColor : Theme.surfaceContainerHighest
        border.width: control.checked ? 0 : 2
        border.color: Theme.outline

        Behavior on color { ColorAnimation { duration: 100 } }

        Rectangle {
            id: handle
            // The handle grows from the off size to the on size, and grows further while pressed.
            width: control.pressed ? 28 : control.checked ? 24 : 16
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.visualPosition * (track.width - 32) + (32 - width) / 2
            color: control.checked ? control.activeHandleColor : Theme.outline

            Behavior on width { NumberAnimation { duration: 100 } }
            Behavior on x {
                enabled: !control.pressed
                NumberAnimation { duration: 100 }
            }

            Rectangle {
                z: -1
                anchors.centerIn: parent
                width: 40
                height: 40
                radius: 20
                color: control.checked ? control.activeColor : Theme.textOnSurface
                opacity: control.pressed ? 0.12 : control.visualFocus ? 0.12 : control.hovered ? 0.08 : 0
            }
        }

        M3FocusRing {
            visible: control.visualFocus
            radius: height / 2
        }
    }

    contentItem: Item {}
}
