import QtQuick
import QtQuick.Shapes
import Kelvra

// The updater's state as a 24 × 24 symbol: a circular arrow while checking, the same struck through
// when there is nothing to rely on, an arrow into a tray while downloading, and a check mark when done.
// While a component downloads, a thin ring around the symbol fills with its progress, or circles when
// its length is unknown, and the figure stands beside it in white, so that it is read without hovering.
// Hovering or focusing it shows the state in words and when the last check ended; a click, Enter or
// Space on the failure symbol asks for the check to run again.
Item {
    id: statusIcon
    required property downloadIcon icon
    signal retryRequested()

    implicitWidth: 24
    implicitHeight: 24
    activeFocusOnTab: true

    // The icon is found by the sentence it shows; the description adds the detail (the file being
    // downloaded), and the press action runs a failed check again.
    Accessible.role: Accessible.Graphic
    Accessible.name: icon.label
    Accessible.description: icon.description
    Accessible.onPressAction: retry()

    function retry() {
        if (icon.retryable)
            retryRequested();
    }

    Keys.onReturnPressed: retry()
    Keys.onEnterPressed: retry()
    Keys.onSpacePressed: retry()

    HoverHandler { id: hover }
    TapHandler { onTapped: statusIcon.retry() }

    // Clear of the progress ring (and of the square the icon's colour is judged in, which a white figure
    // would not change anyway), in the bar's own row.
    Text {
        id: progressFigure
        objectName: "progressText"
        x: statusIcon.width + 16
        anchors.verticalCenter: parent.verticalCenter
        visible: text !== ""
        text: statusIcon.icon.progressText
        color: "#FFFFFF"
        font.pixelSize: 14
        font.weight: Font.Medium
        // The icon's own name carries the figure already.
        Accessible.ignored: true
    }

    // Beside the icon and its figure, in the bar's own row, so that it covers none of the texts below
    // the bar.
    M3ToolTip {
        objectName: "statusToolTip"
        visible: hover.hovered || statusIcon.activeFocus
        delay: hover.hovered && !statusIcon.activeFocus ? 500 : 0
        text: statusIcon.icon.label
        detail: statusIcon.icon.lastCheck
        x: (progressFigure.visible ? progressFigure.x + progressFigure.width : statusIcon.width) + 12
        y: (statusIcon.height - height) / 2
    }

    // The keyboard focus, round and outside the progress ring.
    M3FocusRing {
        visible: statusIcon.activeFocus
        offset: 5
        radius: height / 2
    }

    // The ring lies outside the symbol's square, 2 px wide, so the symbol keeps its size and place.
    Shape {
        id: ring
        objectName: "progressRing"
        readonly property bool indeterminate: statusIcon.icon.progress < 0
        readonly property real radius: 15
        anchors.centerIn: parent
        width: 2 * radius + 2
        height: width
        visible: statusIcon.icon.showsProgress
        antialiasing: true

        // The track, faint, so that the filled part reads as a share of a whole.
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.25)
            strokeWidth: 2
            fillColor: "transparent"
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                startAngle: 0; sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: statusIcon.icon.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: ring.width / 2; centerY: ring.height / 2
                radiusX: ring.radius; radiusY: ring.radius
                // From twelve o'clock, clockwise; a quarter circle that turns when the length is unknown.
                startAngle: -90
                sweepAngle: ring.indeterminate ? 90 : 360 * statusIcon.icon.progress
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360
            duration: 1200
            loops: Animation.Infinite
            running: ring.visible && ring.indeterminate
        }
        // A determinate ring stands still at twelve o'clock.
        onIndeterminateChanged: if (!indeterminate) rotation = 0
    }

    readonly property bool showsUpdate: icon.symbol === DownloadSymbol.Update
                                        || icon.symbol === DownloadSymbol.UpdateStruckThrough

    component Stroke: ShapePath {
        strokeColor: statusIcon.icon.color
        strokeWidth: 2
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
    }

    Shape {
        objectName: "updateSymbol"
        anchors.fill: parent
        visible: statusIcon.showsUpdate
        antialiasing: true

        // Three quarters of a circle, running anticlockwise from the top round to the right...
        Stroke { PathSvg { path: "M 12 5 A 7 7 0 1 0 19 12" } }
        // ...where it ends in an arrowhead pointing on round the circle.
        ShapePath {
            strokeWidth: -1
            fillColor: statusIcon.icon.color
            PathSvg { path: "M 15.5 13 L 22.5 13 L 19 8 Z" }
        }
    }

    Shape {
        objectName: "strikeThrough"
        anchors.fill: parent
        visible: statusIcon.icon.symbol === DownloadSymbol.UpdateStruckThrough
        antialiasing: true
        Stroke { PathSvg { path: "M 3 3 L 21 21" } }
    }

    Shape {
        objectName: "downloadSymbol"
        anchors.fill: parent
        visible: statusIcon.icon.symbol === DownloadSymbol.Download
        antialiasing: true
        Stroke { PathSvg { path: "M 12 3 L 12 15 M 7 10.5 L 12 15.5 L 17 10.5" } }
        Stroke { PathSvg { path: "M 5 20 L 19 20" } }
    }

    Shape {
        objectName: "checkMark"
        anchors.fill: parent
        visible: statusIcon.icon.symbol === DownloadSymbol.CheckMark
        antialiasing: true
        Stroke {
            strokeWidth: 2.5
            PathSvg { path: "M 4.5 12.5 L 9.5 17.5 L 19.5 6.5" }
        }
    }
}
