import QtQuick
import QtQuick.Templates as T
import Kelvra

// A continuous Material 3 slider: a thin rounded track whose part left of the handle is drawn in
// activeColor, and a round handle with a halo while it is hovered, focused or dragged.
T.Slider {
    id: control

    property color activeColor: Theme.seed
    property color inactiveColor: Qt.rgba(activeColor.r, activeColor.g, activeColor.b, 0.24)
    /// What the slider sets, for assistive technology; the row shows it as its own text.
    property string label

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitHandleHeight + topPadding + bottomPadding)

    // The padding keeps the handle's halo inside the control at both ends of the track.
    padding: 10
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38

    Accessible.name: label

    background: Item {
        implicitWidth: 200
        implicitHeight: 4
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 4

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.inactiveColor
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.activeColor
        }
    }

    handle: Item {
        implicitWidth: 20
        implicitHeight: 20
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: control.activeColor
            opacity: control.pressed ? 0.12 : control.visualFocus ? 0.12 : control.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.activeColor
        }
        M3FocusRing {
            visible: control.visualFocus
            radius: height / 2
        }
    }
}
