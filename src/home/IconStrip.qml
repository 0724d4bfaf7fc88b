import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Kelvra

// One row of square icon tiles, as tall as the strip, that scrolls sideways by wheel, drag or touch.
// The view keeps its scroll position while the selection changes, since its model never does.
ListView {
    id: strip
    signal tileTapped(int index)

    orientation: ListView.Horizontal
    spacing: 0
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: -1
    ScrollBar.horizontal: ScrollBar {}

    // A plain mouse wheel turns vertically; on a row that only scrolls sideways it scrolls the row.
    WheelHandler {
        onWheel: event => {
            const pixels = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0 ? event.pixelDelta : event.angleDelta;
            const delta = pixels.x !== 0 ? pixels.x : pixels.y;
            const end = strip.originX + Math.max(0, strip.contentWidth - strip.width);
            strip.contentX = Math.max(strip.originX, Math.min(end, strip.contentX - delta));
        }
    }

    delegate: AbstractButton {
        id: tile
        required property int index
        required property string title
        required property url iconSource
        width: strip.height
        height: strip.height
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        text: title
        onClicked: strip.tileTapped(index)
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        contentItem: Item {
            // Drawn at its own size, and only ever scaled down, keeping its proportions, to fit. The
            // source size does the scaling when the picture is decoded, so that a large icon never
            // lies in memory at its full size.
            Image {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, tile.width)
                height: Math.min(implicitHeight, tile.height)
                fillMode: Image.PreserveAspectFit
                source: tile.iconSource
                sourceSize: Qt.size(tile.width, tile.height)
                asynchronous: true
            }
        }

        // The press and hover feedback lies over the icon.
        Rectangle {
            anchors.fill: parent
            color: "#FFFFFF"
            opacity: tile.down ? 0.12 : tile.visualFocus ? 0.12 : tile.hovered ? 0.08 : 0
        }
        Ripple {
            anchors.fill: parent
            clip: true
            pressed: tile.pressed
            anchor: tile
            active: tile.down
            color: Qt.rgba(1, 1, 1, 0.2)
        }
    }
}
