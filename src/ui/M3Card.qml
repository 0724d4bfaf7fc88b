import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material.impl
import Kelvra

// The elevated card, Material 3's default card: a rounded, slightly raised surface. Its padding is
// the inner margin around the content.
T.Pane {
    id: control

    property color color: Theme.surfaceContainerLow
    property real radius: 12
    /// Shadow depth in the Material style's elevation units.
    property int elevation: 1

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    padding: 0

    background: Rectangle {
        color: control.color
        radius: control.radius
        layer.enabled: control.elevation > 0
        layer.effect: ElevationEffect { elevation: control.elevation }
    }
}
