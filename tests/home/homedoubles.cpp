/*
 * Swaps the home page's media players and updater for test doubles by assigning to shared
 * factories. The players log playback calls as text in call order, and tests reach them through
 * the page state. The factories must be set before the page makes its players, or the casts at the
 * end fail.
 */
#include "homedoubles.h"

#include "home/updaterfactory.h"

#include <QHostAddress>
#include <QTcpServer>

namespace kelvra::test {

QCoro::Task<> RecordingVideo::initialize() {
    calls << "initialize";
    // Nothing is awaited, so the task completes without needing the event loop.
    co_return;
}

void RecordingVideo::setLooping(bool looping) {
    calls << QStringLiteral("setLooping %1").arg(looping);
}

void RecordingVideo::setVolume(double volume) {
    calls << QStringLiteral("setVolume %1").arg(volume);
}

void RecordingVideo::play() {
    calls << "play";
}

void RecordingVideo::attachOutput(QObject *videoOutput) {
    output = videoOutput;
}

void RecordingMusic::setVolume(double volume) {
    calls << QStringLiteral("setVolume %1").arg(volume);
    // Kept as numbers too, so tests can compare exact values such as 0.075 without parsing text.
    volumes << volume;
}

void RecordingMusic::setLooping(bool looping) {
    calls << QStringLiteral("setLooping %1").arg(looping);
}

void RecordingMusic::play(const QString &assetName) {
    calls << "play " + assetName;
}

void RecordingMusic::stop() {
    calls << "stop";
}

void RecordingMusic::release() {
    calls << "release";
}

namespace {

quint16 unusedLocalPort() {
    QTcpServer probe;
    // With no port given, the system picks a free one; the probe's destructor closes it on return,
    // so connections are then refused.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

void useHomeDoubles() {
    media::mediaFactory().makeVideo = [](const QString &asset) {
        auto video = std::make_unique<RecordingVideo>();
        video->asset = asset;
        return video;
    };
    media::mediaFactory().makeMusic = [] { return std::make_unique<RecordingMusic>(); };
    const QString server = QStringLiteral("https://127.0.0.1:%1/").arg(unusedLocalPort());
    // The server address is captured by value because the factory outlives this function.
    home::updaterFactory() = [server](AutoUpdater::StateCallback onStateChanged) {
        return std::make_unique<AutoUpdater>(UpdateServer{server}, std::move(onStateChanged));
    };
}

RecordingVideo &videoOf(const home::HomePageState &state) {
    // Throws std::bad_cast if the page holds another kind of player.
    return dynamic_cast<RecordingVideo &>(*state.videoController());
}

RecordingMusic &musicOf(const home::HomePageState &state) {
    return dynamic_cast<RecordingMusic &>(*state.menuMusicPlayer());
}

} // namespace kelvra::test
