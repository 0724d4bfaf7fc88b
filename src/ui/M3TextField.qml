import QtQuick
import QtQuick.Templates as T
import Kelvra

// A single-line Material 3 outlined text field. The outline is faint until the field has the focus,
// so the focused field stands out in a row of fields.
T.TextField {
    id: control

    property color borderColor: Theme.seed
    property real borderOpacity: activeFocus ? 1.0 : 0.5

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    leftPadding: 12
    rightPadding: 12
    topPadding: 12
    bottomPadding: 12
    verticalAlignment: TextInput.AlignVCenter

    color: Theme.textOnSurface
    selectionColor: Qt.rgba(borderColor.r, borderColor.g, borderColor.b, 0.4)
    selectedTextColor: color
    selectByMouse: true
    font.pixelSize: 16

    // A text longer than the field shows its start while the field is not being edited, as a reader
    // expects; a click puts the caret where it lands, and Tab puts it after the text, ready to extend it.
    onTextChanged: showStartUnlessEditing()
    onActiveFocusChanged: {
        if (!activeFocus)
            showStartUnlessEditing();
        else if (focusReason === Qt.TabFocusReason || focusReason === Qt.BacktabFocusReason)
            cursorPosition = length;
    }
    function showStartUnlessEditing() {
        if (!activeFocus)
            cursorPosition = 0;
    }

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 48
        radius: 4
        color: "transparent"
        // Material 3 thickens the outline of the focused field as well as strengthening it.
        border.width: control.activeFocus ? 2 : 1
        border.color: Qt.rgba(control.borderColor.r, control.borderColor.g, control.borderColor.b,
                              control.borderColor.a * control.borderOpacity)
    }
}
