import QtQuick
import QtQuick.Shapes
import Kelvra

// The updater's state as a 24 × 24 symbol: a circular arrow while checking, the same struck through
// when there is nothing to rely on, an arrow into a tray while downloading, and a check mark when done.
Item {
    id: statusIcon
    required property downloadIcon icon

    implicitWidth: 24
    implicitHeight: 24

    Accessible.role: Accessible.Graphic
    Accessible.name: icon.description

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
