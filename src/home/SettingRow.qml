import QtQuick
import QtQuick.Controls
import Kelvra

// One number setting: its label, then a slider and a text field side by side. The row only forwards
// what the user does; the state applies the rules for value, text and store.
Column {
    id: row
    required property HomePageState homeState
    required property int setting
    required property string label
    required property real value
    required property TextFieldModel controller
    readonly property real min: homeState.minimumOf(setting)
    readonly property real max: homeState.maximumOf(setting)

    Label {
        leftPadding: 20
        text: row.label
        color: "#FFFFFF"
        font.weight: Font.Black
    }

    Row {
        M3Slider {
            id: slider
            objectName: row.label + " slider"
            anchors.verticalCenter: parent.verticalCenter
            width: 300
            label: row.label
            from: row.min
            to: row.max
            // A stored value that is not a number has no place on the track; it shows at the start.
            value: isNaN(row.value) ? row.min : row.value
            onMoved: row.homeState.sliderMoved(row.setting, value)
        }

        M3TextField {
            objectName: row.label + " field"
            width: 75
            text: row.controller.text
            color: "#FFFFFF"
            font.weight: Font.Bold
            Accessible.name: row.label
            onTextEdited: row.homeState.textEdited(row.setting, text)
            // Enter and leaving the field both complete the edit.
            onEditingFinished: row.homeState.editingCompleted(row.setting, text)
        }
    }
}
