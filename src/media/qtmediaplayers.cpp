#include "qtmediaplayers.h"

#include "core/errorreport.h"

#include <qcoro/qcorosignal.h>

#include <QDeadlineTimer>

#include <stdexcept>

namespace kelvra::media {

namespace {

std::runtime_error mediaError(const QString &what, const QMediaPlayer &player) {
    return std::runtime_error(QStringLiteral("%1 %2: %3")
                                  .arg(what, player.source().toString(), player.errorString())
                                  .toStdString());
}

bool isSettled(QMediaPlayer::MediaStatus status) {
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::InvalidMedia;
}

/// Whether the back end has opened the track: it plays, or could.
bool isOpened(QMediaPlayer::MediaStatus status) {
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
           status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
}

std::runtime_error notStartedError(const QString &what, const QUrl &source, std::chrono::milliseconds bound) {
    return std::runtime_error(
        QStringLiteral("%1 %2: the media back end did not open it within %3 s; given up")
            .arg(what, source.toString())
            .arg(std::chrono::duration<double>(bound).count())
            .toStdString());
}

} // namespace

QUrl assetUrl(const QString &assetPath) {
    return QUrl(QStringLiteral("qrc:/") + assetPath);
}

UnloadingMediaPlayer::~UnloadingMediaPlayer() {
    setSource(QUrl());
}

QtBackgroundVideo::QtBackgroundVideo(const QUrl &source, std::chrono::milliseconds startBound,
                                     QObject *parent)
    : BackgroundVideo(parent), m_source(source), m_startBound(startBound) {
    // Silent from the start: the video is a backdrop, whatever sound its file may carry.
    m_audio.setVolume(0.0f);
    m_player.setAudioOutput(&m_audio);
}

QCoro::Task<> QtBackgroundVideo::initialize() {
    m_player.setSource(m_source);
    // The back end answers a missing resource at once and a file it cannot read once it has tried; one
    // that has not answered within the bound is given up.
    const QDeadlineTimer deadline(m_startBound);
    while (!isSettled(m_player.mediaStatus()) && m_player.error() == QMediaPlayer::NoError) {
        const auto changed = co_await qCoro(&m_player, &QMediaPlayer::mediaStatusChanged,
                                            std::chrono::milliseconds(deadline.remainingTime()));
        // A signal's wait ends on a coarse timer, which may fire a little early; only a deadline that has
        // passed gives the track up.
        if (!changed && deadline.hasExpired()) {
            m_player.setSource(QUrl());
            throw notStartedError(QStringLiteral("Cannot open the background video"), m_source, m_startBound);
        }
    }
    if (m_player.error() != QMediaPlayer::NoError || m_player.mediaStatus() == QMediaPlayer::InvalidMedia)
        throw mediaError(QStringLiteral("Cannot open the background video"), m_player);
    // A file whose container reads but whose picture the back end cannot decode loads without error
    // and then shows nothing; it is as unusable as a missing one.
    if (!m_player.hasVideo())
        throw std::runtime_error(
            QStringLiteral("Cannot decode the background video %1: no picture it can show")
                .arg(m_source.toString())
                .toStdString());
}

void QtBackgroundVideo::setLooping(bool looping) {
    m_player.setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void QtBackgroundVideo::setVolume(double volume) {
    m_audio.setVolume(static_cast<float>(volume));
}

void QtBackgroundVideo::play() {
    m_player.play();
}

void QtBackgroundVideo::attachOutput(QObject *videoOutput) {
    m_player.setVideoOutput(videoOutput);
}

QtMenuMusicPlayer::QtMenuMusicPlayer(const QUrl &assetFolder, std::chrono::milliseconds startBound,
                                     QObject *parent)
    : MenuMusicPlayer(parent), m_assetFolder(assetFolder), m_audio(std::make_unique<QAudioOutput>()),
      m_player(std::make_unique<UnloadingMediaPlayer>()) {
    m_player->setAudioOutput(m_audio.get());
    m_startBound.setSingleShot(true);
    m_startBound.setTimerType(Qt::PreciseTimer);
    m_startBound.setInterval(startBound);
    connect(&m_startBound, &QTimer::timeout, this, &QtMenuMusicPlayer::giveUpUnstartedTrack);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (isOpened(status))
                    m_startBound.stop();
            });
    // Nobody awaits the music, so a track that cannot be played is reported here and nowhere else;
    // the back end may raise several errors for one bad file, and the report is one line per track.
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this] { reportFailure(mediaError(QStringLiteral("Cannot play the menu music"), *m_player)); });
}

void QtMenuMusicPlayer::reportFailure(const std::runtime_error &failure) {
    m_startBound.stop();
    if (m_failureReported)
        return;
    m_failureReported = true;
    reportError(std::make_exception_ptr(failure));
}

void QtMenuMusicPlayer::giveUpUnstartedTrack() {
    const QUrl source = m_player->source();
    reportFailure(notStartedError(QStringLiteral("Cannot play the menu music"), source,
                                  m_startBound.intervalAsDuration()));
    m_player->setSource(QUrl());
}

void QtMenuMusicPlayer::setVolume(double volume) {
    if (m_audio)
        m_audio->setVolume(static_cast<float>(volume));
}

void QtMenuMusicPlayer::setLooping(bool looping) {
    if (m_player)
        m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
}

void QtMenuMusicPlayer::play(const QString &assetName) {
    if (!m_player)
        return;
    m_failureReported = false;
    m_player->setSource(m_assetFolder.resolved(QUrl(assetName)));
    m_player->play();
    if (!isOpened(m_player->mediaStatus()) && m_player->error() == QMediaPlayer::NoError)
        m_startBound.start();
}

void QtMenuMusicPlayer::stop() {
    m_startBound.stop();
    if (m_player)
        m_player->stop();
}

void QtMenuMusicPlayer::release() {
    m_startBound.stop();
    if (!m_player)
        return;
    m_player->disconnect(this);
    m_player->stop();
    m_player.reset();
    m_audio.reset();
}

MediaFactory &mediaFactory() {
    static MediaFactory factory{
        [](const QString &videoAsset) -> std::unique_ptr<BackgroundVideo> {
            return std::make_unique<QtBackgroundVideo>(assetUrl(videoAsset));
        },
        []() -> std::unique_ptr<MenuMusicPlayer> { return std::make_unique<QtMenuMusicPlayer>(); },
    };
    return factory;
}

} // namespace kelvra::media
