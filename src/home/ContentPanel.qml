import QtQuick

// One content of the main panel: fades in for 250 ms when it is chosen and out when another is. A
// content on its way out takes no input.
Item {
    property bool shown: false

    opacity: shown ? 1 : 0
    visible: opacity > 0
    enabled: shown
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.Linear } }
}
