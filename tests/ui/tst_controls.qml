import QtQuick
import QtTest
import Kelvra

// Our Material 3 controls as a keyboard and screen-reader user meets them.
Item {
    id: root
    width: 600
    height: 400

    Component { id: filled; M3FilledButton {} }
    Component { id: outlined; M3OutlinedButton {} }
    Component { id: elevated; M3ElevatedButton {} }
    Component { id: field; M3TextField {} }
    Component { id: toggle; M3Switch {} }
    Component { id: slider; M3Slider {} }

    TestCase {
        name: "Controls"
        when: windowShown

        // A field to start from, so that reaching a control by Tab is part of every case.
        function startingField() {
            const start = createTemporaryObject(field, root, { y: 300 });
            start.forceActiveFocus();
            return start;
        }

        function test_button_data() {
            return [
                { tag: "filled", component: filled, label: "Launch PvE!" },
                { tag: "outlined", component: outlined, label: "Home" },
                { tag: "elevated", component: elevated, label: "Select your Battleborn directory" },
            ];
        }

        function test_button(data) {
            startingField();
            const button = createTemporaryObject(data.component, root,
                                                 { text: data.label, labelColor: "#FFFFFF", "font.weight": Font.Black });
            const clicks = createTemporaryObject(signalSpyComponent, root, { target: button, signalName: "clicked" });

            compare(button.Accessible.name, data.label);
            // The Material style of this Qt version writes button labels in capitals.
            compare(button.contentItem.text, data.label);
            compare(button.contentItem.font.capitalization, Font.MixedCase);
            compare(button.contentItem.font.weight, Font.Black);
            compare(button.contentItem.color, Qt.color("#FFFFFF"));

            keyClick(Qt.Key_Tab);
            verify(button.activeFocus, "Tab reaches the button");
            keyClick(Qt.Key_Space);
            compare(clicks.count, 1);
            keyClick(Qt.Key_Return);
            compare(clicks.count, 2);
            keyClick(Qt.Key_Enter);
            compare(clicks.count, 3);
        }

        function test_switchFlipsByKeyboard_data() {
            return [
                { tag: "space", key: Qt.Key_Space },
                { tag: "return", key: Qt.Key_Return },
                { tag: "enter", key: Qt.Key_Enter },
            ];
        }

        function test_switchFlipsByKeyboard(data) {
            startingField();
            const control = createTemporaryObject(toggle, root, { checked: false });
            const toggles = createTemporaryObject(signalSpyComponent, root, { target: control, signalName: "toggled" });

            keyClick(Qt.Key_Tab);
            verify(control.activeFocus, "Tab reaches the switch");
            keyClick(data.key);
            verify(control.checked);
            compare(toggles.count, 1);
            keyClick(data.key);
            verify(!control.checked);
            compare(toggles.count, 2);
        }

        function test_sliderMovesByKeyboard() {
            startingField();
            const control = createTemporaryObject(slider, root, { from: 1, to: 100, value: 50, label: "Field of View (FoV)" });
            const moves = createTemporaryObject(signalSpyComponent, root, { target: control, signalName: "moved" });

            compare(control.Accessible.name, "Field of View (FoV)");
            keyClick(Qt.Key_Tab);
            verify(control.activeFocus, "Tab reaches the slider");
            keyClick(Qt.Key_Right);
            verify(control.value > 50);
            compare(moves.count, 1);
        }

        // A press on the handle keeps the value wherever on the handle it lands; a drag moves it by as
        // far as the pointer travels; a press on the track moves the handle's centre there.
        function test_sliderPointer_data() {
            return [
                { tag: "press on the handle's centre", press: 0, move: 0, expected: 12.34 },
                { tag: "press near the handle's edge", press: 8, move: 0, expected: 12.34 },
                { tag: "press on the handle's other side", press: -8, move: 0, expected: 12.34 },
                { tag: "drag from the edge by 40 px", press: 8, move: 40, expected: 12.34 + 40 / 280 * 99 },
                { tag: "drag back past the start", press: -5, move: -200, expected: 1 },
                // The handle's centre goes to the pixel pressed, 140 px further along.
                { tag: "press on the track", press: 140, move: 0, onTrack: true },
            ];
        }

        function test_sliderPointer(data) {
            // 300 wide with 10 px of padding at each end: 280 px of track for 99 units.
            const control = createTemporaryObject(slider, root, { width: 300, from: 1, to: 100, value: 12.34 });
            const moves = createTemporaryObject(signalSpyComponent, root, { target: control, signalName: "moved" });
            const centre = control.leftPadding + control.visualPosition * control.availableWidth;
            const y = control.height / 2;

            mousePress(control, centre + data.press, y);
            if (data.move !== 0)
                mouseMove(control, centre + data.press + data.move, y);
            mouseRelease(control, centre + data.press + data.move, y);
            const expected = data.onTrack ? 1 + (Math.round(centre + data.press) - control.leftPadding) / 280 * 99
                                          : data.expected;
            fuzzyCompare(control.value, expected, 1e-9);
            compare(moves.count > 0, expected !== 12.34);
            verify(!control.pressed);
            verify(control.activeFocus && !control.visualFocus, "a click focuses without the ring");
        }

        function test_textFieldOutlineStrengthensWithFocus() {
            const start = startingField();
            const control = createTemporaryObject(field, root, { borderColor: "#FF9800" });

            fuzzyCompare(control.background.border.color.a, 0.5, 0.01);
            keyClick(Qt.Key_Tab);
            verify(control.activeFocus);
            fuzzyCompare(control.background.border.color.a, 1.0, 0.01);
            start.forceActiveFocus();
            fuzzyCompare(control.background.border.color.a, 0.5, 0.01);
        }

        property Component signalSpyComponent: Component { SignalSpy {} }
    }
}
