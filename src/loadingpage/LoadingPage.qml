import QtQuick
import Kelvra

// The first page: an orange page with a white turning ring while the start-up routing asks the store.
// Drawn with Qt Quick alone, so that the first frame waits for nothing of the controls and their
// style, which load behind it.
Rectangle {
    id: page
    objectName: "loadingPage"
    color: Theme.seed

    /// The page is on screen: what it hides may start loading.
    signal drawn()
    /// The routing chose the page that follows this one.
    signal pageChosen(url page)

    LoadingRing {
        anchors.centerIn: parent
        color: "#FFFFFF"
        background: page.color
    }

    StartupRouting {
        id: routing
        onDrawn: page.drawn()
        onHomePageChosen: page.pageChosen(Qt.resolvedUrl("../home/HomePage.qml"))
        onSetupPageChosen: page.pageChosen(Qt.resolvedUrl("../setup/SetupPage.qml"))
    }

    Component.onCompleted: routing.initSettingsOnceDrawn(page)
}
