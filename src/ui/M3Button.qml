import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl
import Kelvra

// The pill-shaped button all our Material 3 buttons share. The Material style of this Qt version
// draws Material 2 buttons (square corners, upper-case labels), so shape, label and state layer are
// drawn here; the variants only choose colours, outline and elevation.
T.Button {
    id: control

    /// Fill of the button's container; transparent for an outlined button.
    property color containerColor: Theme.primary
    /// Colour of the label, and of the state layer that shows hover, focus and press.
    property color labelColor: Theme.textOnPrimary
    property color outlineColor: "transparent"
    /// Resting shadow depth in the Material style's elevation units; hovering raises it one step.
    property int elevation: 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38

    font.pixelSize: 14
    font.weight: Font.Medium
    font.letterSpacing: 0.1
    font.capitalization: Font.MixedCase

    Accessible.name: text

    // Space presses a focused button everywhere; Enter and Return do so as well, as on a dialog.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Item {
        implicitWidth: 64
        implicitHeight: 40

        Rectangle {
            id: container
            anchors.fill: parent
            radius: height / 2
            color: control.containerColor
            border.width: control.outlineColor.a > 0 ? 1 : 0
            border.color: control.outlineColor

            readonly property int depth: control.elevation + (control.hovered && !control.down ? 1 : 0)
            layer.enabled: control.enabled && control.containerColor.a > 0 && depth > 0
            layer.effect: ElevationEffect { elevation: container.depth }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.labelColor
            opacity: control.down ? 0.10 : control.visualFocus ? 0.10 : control.hovered ? 0.08 : 0
        }

        M3FocusRing {
            visible: control.visualFocus
            radius: height / 2
        }
    }
}
