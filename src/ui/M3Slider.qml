import QtQuick
import QtQuick.Templates as T
import Kelvra

// A continuous Material 3 slider: a thin rounded track whose part left of the handle is drawn in
// activeColor, and a round handle with a halo while it is hovered, focused or dragged.
T.Slider {
    id: control

    property color activeColor: Theme.seed
    property color inactiveColor: Qt.rgba(activeColor.r, activeColor.g, activeColor.b, 0.24)
    /// What the slider sets, for assistive technology; the row shows it as its own text.
    property string label

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitHandleWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitHandleHeight + topPadding + bottomPadding)

    // The padding keeps the handle's halo inside the control at both ends of the track.
    padding: 10
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.38

    /// How far an arrow key moves the slider; Page Up and Page Down move it pageSteps times as far.
    /// It is not the slider's stepSize, which would round every dragged value to a step.
    property real keyStep: 1
    property int pageSteps: 10

    // Every key press is one move, as a drag's step is: arrows by one step, Page Up and Page Down by
    // a page, Home and End to the ends. The step is added to the value, not to the handle's position,
    // so that whole numbers stay whole (10.0 gives 11.0, not 10.999...).
    Keys.onPressed: event => {
        const span = to - from;
        const moves = {
            [Qt.Key_Right]: keyStep, [Qt.Key_Up]: keyStep,
            [Qt.Key_Left]: -keyStep, [Qt.Key_Down]: -keyStep,
            [Qt.Key_PageUp]: keyStep * pageSteps, [Qt.Key_PageDown]: -keyStep * pageSteps,
            [Qt.Key_End]: span, [Qt.Key_Home]: -span
        };
        if (!(event.key in moves))
            return;
        event.accepted = true;
        const mirror = mirrored && (event.key === Qt.Key_Left || event.key === Qt.Key_Right) ? -1 : 1;
        moveBy(mirror * moves[event.key]);
    }

    function moveBy(distance) {
        // A step of nothing would move by the template's default step.
        if (Math.abs(distance) < 1e-9)
            return;
        const before = value;
        // increase() and decrease() add stepSize to the value without cutting the row's binding to it,
        // and keep it inside the range, so Home and End land exactly on the ends. The step is set only
        // for the call, so that dragging stays continuous.
        stepSize = Math.abs(distance);
        if (distance > 0)
            increase();
        else
            decrease();
        stepSize = 0;
        if (value !== before)
            moved();
    }

    Accessible.name: label

    // The pointer is handled here rather than by the template, which puts the handle's centre under
    // the pointer at once: a press on the handle that does not move leaves the value as it was, and a
    // drag moves the handle by as far as the pointer travels. A press on the track beside the handle
    // moves it there first.
    MouseArea {
        id: pointer
        anchors.fill: parent
        z: 1
        preventStealing: true
        /// How far from the handle's centre the pointer took hold of it.
        property real grabOffset: 0

        function handleCentre() {
            return control.leftPadding + control.visualPosition * control.availableWidth;
        }
        function follow(x) {
            const along = Math.max(0, Math.min(1, (x - grabOffset - control.leftPadding) / control.availableWidth));
            const position = control.mirrored ? 1 - along : along;
            control.moveBy(control.from + position * (control.to - control.from) - control.value);
        }

        onPressed: mouse => {
            control.forceActiveFocus(Qt.MouseFocusReason);
            const fromCentre = mouse.x - handleCentre();
            grabOffset = Math.abs(fromCentre) <= control.handle.width / 2 ? fromCentre : 0;
            control.pressed = true;
            follow(mouse.x);
        }
        onPositionChanged: mouse => follow(mouse.x)
        onReleased: control.pressed = false
        onCanceled: control.pressed = false
    }

    background: Item {
        implicitWidth: 200
        implicitHeight: 4
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 4

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.inactiveColor
        }
        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: control.activeColor
        }
    }

    handle: Item {
        implicitWidth: 20
        implicitHeight: 20
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: control.topPadding + (control.availableHeight - height) / 2

        Rectangle {
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: control.activeColor
            opacity: control.pressed ? 0.12 : control.visualFocus ? 0.12 : control.hovered ? 0.08 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: control.activeColor
        }
        M3FocusRing {
            visible: control.visualFocus
            radius: height / 2
        }
    }
}
