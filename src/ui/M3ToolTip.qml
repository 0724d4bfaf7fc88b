import QtQuick
import QtQuick.Templates as T
import Kelvra

// The Material 3 plain tooltip: a short text, light on an opaque dark surface, so that neither the
// video nor the art behind it shows through. Its owner places it where it covers no text.
T.ToolTip {
    id: control

    /// Wider texts wrap onto further lines.
    property real maximumWidth: 320
    /// A line shown under the text, for the eye only: the tooltip keeps the text as its name.
    property string detail

    width: Math.min(implicitWidth, maximumWidth)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    margins: 8
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: 12
    font.letterSpacing: 0.4
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 75 } }

    contentItem: Text {
        objectName: "toolTipText"
        text: control.detail === "" ? control.text : control.text + "\n" + control.detail
        font: control.font
        color: Theme.inverseOnSurface
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "toolTipSurface"
        implicitHeight: 24
        radius: 4
        color: Theme.inverseSurface
    }
}
