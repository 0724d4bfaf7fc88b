import QtQuick
import Kelvra

// The application root: the one window. Its first page, the loading page, is drawn with Qt Quick
// alone; the page stack with every other page, and the controls and style they are made of, load
// behind it once it is on screen, while the start-up routing asks the store.
Window {
    id: root
    title: "Kelvra Launcher"
    width: 910
    height: 540
    visible: false
    color: Theme.seed

    /// The page that the routing chose; the stack shows it once it has loaded.
    property url firstPage
    /// A page has settled in the stack: the loading page is no longer needed.
    property bool stackShown: false

    // A loader, so that the page goes, and its ring stops, once the stack covers it.
    Loader {
        anchors.fill: parent
        active: !root.stackShown
        sourceComponent: LoadingPage {
            onDrawn: pages.active = true
            onPageChosen: page => root.firstPage = page
        }
    }

    Loader {
        id: pages
        anchors.fill: parent
        focus: true
        active: false
        asynchronous: true
        source: "LauncherPages.qml"
    }

    Binding {
        when: pages.status === Loader.Ready
        target: pages.item
        property: "firstPage"
        value: root.firstPage
    }

    Connections {
        target: pages.item
        function onSettled() { root.stackShown = true }
    }
}
