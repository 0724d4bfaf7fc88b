import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import Kelvra

// One row of square icon tiles, as tall as the strip, that scrolls sideways by wheel, drag or touch.
// The view keeps its scroll position while the selection changes, since its model never does.
//
// For the keyboard the strip is one Tab stop: Tab lands on the selected tile, the arrow keys move the
// focus from tile to tile, the focused tile scrolls fully into view, and Enter or Space selects it. The
// focus is not the selection: nothing marks the selected tile. Each tile names its entry in a tooltip
// while it is hovered or focused.
Item {
    id: strip
    /// The scrolling row of tiles.
    readonly property alias view: view
    /// The tiles' model: one entry per tile, with its title and icon.
    property alias model: view.model
    /// The name the row goes by for assistive technology.
    property string name
    /// The position of the selected entry, where Tab brings the focus.
    property int selectedIndex: 0
    /// The shape of the art in every icon, as shares of the icon's side: the transparent margin around
    /// it and the radius of its corners (half the side for round art). The focus ring and the hover and
    /// press feedback follow this shape.
    property real artInset: 0
    property real artRadius: 0
    signal tileTapped(int index)

    // The focus ring lies 2 px outside the art and is 4 px wide, so the row keeps that much room above
    // and below its tiles, where the text and the button around it leave space. Where the ring reaches
    // past the tile's sides (art that fills its tile), the row starts and ends that far inside the
    // strip, and the keyboard scrolls a tile that far clear of the strip's edges.
    readonly property int ringRoom: 6
    readonly property real endRoom: Math.max(0, ringRoom - Math.floor(artInset * height))

    ListView {
        id: view
        x: 0
        y: -strip.ringRoom
        width: strip.width
        height: strip.height + 2 * strip.ringRoom
        header: Item { width: strip.endRoom }
        footer: Item { width: strip.endRoom }
        orientation: ListView.Horizontal
        spacing: 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: 0
        activeFocusOnTab: true
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        ScrollBar.horizontal: ScrollBar {}

        Accessible.role: Accessible.List
        Accessible.name: strip.name

        // A plain mouse wheel turns vertically; on a row that only scrolls sideways it scrolls the row.
        WheelHandler {
            onWheel: event => {
                const pixels = event.pixelDelta.x !== 0 || event.pixelDelta.y !== 0 ? event.pixelDelta : event.angleDelta;
                const delta = pixels.x !== 0 ? pixels.x : pixels.y;
                view.contentX = view.withinBounds(view.contentX - delta);
            }
        }

        // Tab brings the focus to the selected tile, scrolled into view, wherever the row was scrolled.
        onActiveFocusChanged: {
            if (activeFocus && count > 0)
                focusTile(strip.selectedIndex);
        }
        Keys.onLeftPressed: focusTile(currentIndex + (effectiveLayoutDirection === Qt.RightToLeft ? 1 : -1))
        Keys.onRightPressed: focusTile(currentIndex + (effectiveLayoutDirection === Qt.RightToLeft ? -1 : 1))
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Home)
                focusTile(0);
            else if (event.key === Qt.Key_End)
                focusTile(count - 1);
            else
                return;
            event.accepted = true;
        }

        function withinBounds(x) {
            return Math.max(originX, Math.min(x, Math.max(originX, originX + contentWidth - width)));
        }

        // Scrolls as little as brings the tile and its focus ring fully into view.
        function reveal(index) {
            positionViewAtIndex(index, ListView.Contain); // makes the tile if it was not made yet
            const cell = itemAtIndex(index);
            const left = cell.x - strip.endRoom;
            const right = cell.x + cell.width + strip.endRoom;
            if (left < contentX)
                contentX = withinBounds(left);
            else if (right > contentX + width)
                contentX = withinBounds(right - width);
        }

        function focusTile(index) {
            const to = Math.max(0, Math.min(count - 1, index));
            reveal(to);
            // The keyboard moves the focus, as Tab does, so the tile shows the focus ring. The tile takes
            // it before it becomes the current one, since the view would hand it the focus for no reason.
            itemAtIndex(to).forceActiveFocus(Qt.TabFocusReason);
            currentIndex = to;
        }

        // Each tile sits in a scope of its own, through which the strip hands it the focus.
        delegate: FocusScope {
            id: cell
            required property int index
            required property string title
            required property url iconSource
            width: strip.height
            height: view.height
            // The focused tile's ring lies over its neighbours.
            z: tile.activeFocus ? 1 : 0

            AbstractButton {
                id: tile
                objectName: "tile"
                focus: true
                y: strip.ringRoom
                width: strip.height
                height: strip.height
                // The strip, not each tile, is the Tab stop; a click selects without taking the focus.
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                text: cell.title
                readonly property url iconSource: cell.iconSource
                Accessible.name: cell.title
                onClicked: strip.tileTapped(cell.index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                contentItem: Item {
                    // Drawn at its own size, and only ever scaled down, keeping its proportions, to fit. The
                    // source size does the scaling when the picture is decoded, so that a large icon never
                    // lies in memory at its full size.
                    Image {
                        id: icon
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, tile.width)
                        height: Math.min(implicitHeight, tile.height)
                        fillMode: Image.PreserveAspectFit
                        source: cell.iconSource
                        sourceSize: Qt.size(tile.width, tile.height)
                        asynchronous: true
                    }
                }

                // Where the art lies in the tile, whatever its file's size.
                readonly property real artSide: Math.min(width, height,
                                                         Math.max(icon.paintedWidth, icon.paintedHeight) || width)
                readonly property rect art: {
                    const inset = strip.artInset * artSide;
                    const side = artSide - 2 * inset;
                    return Qt.rect((width - side) / 2, (height - side) / 2, side, side);
                }
                readonly property real artCornerRadius: strip.artRadius * artSide

                // The hover and press feedback lies over the art, in its shape.
                Rectangle {
                    objectName: "stateLayer"
                    x: tile.art.x
                    y: tile.art.y
                    width: tile.art.width
                    height: tile.art.height
                    radius: tile.artCornerRadius
                    color: "#FFFFFF"
                    opacity: tile.down ? 0.12 : tile.hovered ? 0.08 : 0
                }
                Ripple {
                    x: tile.art.x
                    y: tile.art.y
                    width: tile.art.width
                    height: tile.art.height
                    clip: true
                    clipRadius: tile.artCornerRadius
                    pressed: tile.pressed
                    anchor: tile
                    active: tile.down
                    color: Qt.rgba(1, 1, 1, 0.2)
                }
                Item {
                    x: tile.art.x
                    y: tile.art.y
                    width: tile.art.width
                    height: tile.art.height
                    M3FocusRing {
                        objectName: "focusRing"
                        visible: tile.visualFocus
                        controlRadius: tile.artCornerRadius
                    }
                }
                // In the middle of the art and no wider, so that it covers neither the labels above and
                // below the strip nor the focus ring. It shows only while it lies within the strip's
                // view: a popup is not cut off with the tiles, and the window would keep it in, over
                // other tiles, once the strip has scrolled its tile away.
                M3ToolTip {
                    objectName: "tileToolTip"
                    // From the place it is given, not its x: a popup moves itself to stay inside the window once
                    // shown, and its x would then decide whether it shows.
                    readonly property real leftInView: cell.x + tile.x + (tile.width - width) / 2 - view.contentX
                    readonly property bool inView: leftInView >= 0 && leftInView + width <= view.width
                    visible: (tile.hovered || tile.visualFocus) && !view.moving && inView
                    delay: tile.visualFocus ? 0 : 500
                    text: cell.title
                    maximumWidth: tile.art.width - 8
                    x: (tile.width - width) / 2
                    y: (tile.height - height) / 2
                }
            }
        }
    }
}
