import QtQuick
import Kelvra

// The settings content: three number rows and two switches in one column that starts below the top
// bar's row.
ContentPanel {
    id: panel
    required property HomePageState homeState

    Column {
        x: 20
        y: panel.height * 0.15
        width: panel.width - 40

        SettingRow {
            homeState: panel.homeState
            setting: HomePageState.MouseSensitivityX
            label: "Mouse Sensitivity X"
            value: panel.homeState.mouseSensitivityXValue
            controller: panel.homeState.mouseSensitivityXController
        }
        SettingRow {
            homeState: panel.homeState
            setting: HomePageState.MouseSensitivityY
            label: "Mouse Sensitivity Y"
            value: panel.homeState.mouseSensitivityYValue
            controller: panel.homeState.mouseSensitivityYController
        }
        SettingRow {
            homeState: panel.homeState
            setting: HomePageState.FieldOfView
            label: "Field of View (FoV)"
            value: panel.homeState.fovValue
            controller: panel.homeState.fovController
        }
        ToggleRow {
            homeState: panel.homeState
            setting: HomePageState.Subtitles
            label: "Subtitles"
            value: panel.homeState.subtitlesEnabled
        }
        ToggleRow {
            homeState: panel.homeState
            setting: HomePageState.MenuMusic
            label: "Menu Music"
            value: panel.homeState.menuMusicEnabled
        }
        GameFolderRow {
            homeState: panel.homeState
        }
    }
}
