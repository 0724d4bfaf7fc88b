import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtMultimedia

ApplicationWindow {
    width: 910
    height: 540
    visible: true
    color: "#000000"

    MediaPlayer {
        id: player
        source: "qrc:/bare/background.mp4"
        loops: MediaPlayer.Infinite
        audioOutput: AudioOutput { volume: 0 }
        videoOutput: video
        Component.onCompleted: play()
    }

    VideoOutput {
        id: video
        anchors.fill: parent
        fillMode: VideoOutput.Stretch
    }
}
