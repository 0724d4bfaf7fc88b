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
