import QtQuick
import QtQuick.Controls
import Kelvra

// One on/off setting: its label at the left and a switch at the right end of a 250 wide row.
Item {
    id: row
    required property HomePageState homeState
    required property int setting
    required property string label
    required property bool value

    width: 250 + 20
    height: 20 + toggle.height

    Label {
        x: 20
        anchors.verticalCenter: toggle.verticalCenter
        text: row.label
        color: "#FFFFFF"
        font.weight: Font.Black
    }

    M3Switch {
        id: toggle
        objectName: row.label + " switch"
        x: 20 + 250 - width
        y: 20
        checked: row.value
        Accessible.name: row.label
        onToggled: row.homeState.toggle(row.setting, checked)
    }
}
