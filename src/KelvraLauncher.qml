import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application root: the one window and its page stack, whose first page is the loading page.
ApplicationWindow {
    id: root
    title: "Kelvra Launcher"
    width: 910
    height: 540
    visible: false

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.textOnSurface

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        // A component rather than an item, so that the stack destroys the loading page, and stops its
        // busy indicator, once the next page has replaced it.
        initialItem: Component { LoadingPage {} }
    }

    // What the player must know beyond the page in front of them.
    Snackbar {}
}
