#pragma once

#include "home/homepagestate.h"
#include "media/mediaplayers.h"

#include <QStringList>

namespace kelvra::test {

/// A background video that records what it is asked and opens at once.
class RecordingVideo : public media::BackgroundVideo {
public:
    QCoro::Task<> initialize() override;
    void setLooping(bool looping) override;
    void setVolume(double volume) override;
    void play() override;
    void attachOutput(QObject *videoOutput) override;

    QString asset;
    QStringList calls;
    QObject *output = nullptr;
};

/// A menu music player that records what it is asked.
class RecordingMusic : public media::MenuMusicPlayer {
public:
    void setVolume(double volume) override;
    void setLooping(bool looping) override;
    void play(const QString &assetName) override;
    void stop() override;
    void release() override;

    QStringList calls;
    /// The volumes set, in order.
    QList<double> volumes;
};

/// Makes the home page use recording players, and an auto-updater whose update server is a local
/// port where nothing listens, so that its check fails at once without leaving the machine.
void useHomeDoubles();

RecordingVideo &videoOf(const home::HomePageState &state);
RecordingMusic &musicOf(const home::HomePageState &state);

} // namespace kelvra::test
