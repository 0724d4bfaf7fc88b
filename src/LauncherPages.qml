import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvra

// The launcher's pages in their stack, in the Material look, and the snackbar over them.
FocusScope {
    id: launcherPages

    /// The page the stack starts with, once it is known.
    property url firstPage

    /// A page has slid into place.
    signal settled()

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.textOnSurface

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        focus: true

        onBusyChanged: {
            if (!busy && depth > 0)
                launcherPages.settled()
        }
    }

    onFirstPageChanged: {
        if (!pages.empty || firstPage.toString() === "")
            return
        // Slides in over the loading page as the pages after it do over each other.
        pages.replace(null, firstPage, {}, StackView.ReplaceTransition)
    }

    // What the player must know beyond the page in front of them.
    Snackbar {}
}
