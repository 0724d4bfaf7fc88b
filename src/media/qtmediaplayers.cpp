#include "qtmediaplayers.h"

#include "core/errorreport.h"

#include <qcoro/qcorosignal.h>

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

} // namespace

QUrl assetUrl(const QString &assetPath) {
    return QUrl(QStringLiteral("qrc:/") + assetPath);
}

UnloadingMediaPlayer::~UnloadingMediaPlayer() {
    setSource(QUrl());
}

QtBackgroundVideo::QtBackgroundVideo(const QString &videoAsset, QObject *parent)
    : BackgroundVideo(parent), m_source(assetUrl(videoAsset)) {
    // Silent from the start: the video is a backdrop, whatever sound its file may carry.
    m_audio.setVolume(0.0f);
    m_player.setAudioOutput(&m_audio);
}

QCoro::Task<> QtBackgroundVideo::initialize() {
    m_player.setSource(m_source);
    // The back end answers a missing resource at once and a file it cannot read once it has tried.
    while (!isSettled(m_player.mediaStatus()) && m_player.error() == QMediaPlayer::NoError)
        co_await qCoro(&m_player, &QMediaPlayer::mediaStatusChanged);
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

QtMenuMusicPlayer::QtMenuMusicPlayer(QObject *parent)
    : MenuMusicPlayer(parent), m_audio(std::make_unique<QAudioOutput>()),
      m_player(std::make_unique<UnloadingMediaPlayer>()) {
    m_player->setAudioOutput(m_audio.get());
    // Nobody awaits the music, so a track that cannot be played is reported here and nowhere else;
    // the back end may raise several errors for one bad file, and the report is one line per track.
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] {
        if (m_failureReported)
            return;
        m_failureReported = true;
        reportError(
            std::make_exception_ptr(mediaError(QStringLiteral("Cannot play the menu music"), *m_player)));
    });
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
    m_player->setSource(assetUrl(QStringLiteral("assets/") + assetName));
    m_player->play();
}

void QtMenuMusicPlayer::stop() {
    if (m_player)
        m_player->stop();
}

void QtMenuMusicPlayer::release() {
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
            return std::make_unique<QtBackgroundVideo>(videoAsset);
        },
        []() -> std::unique_ptr<MenuMusicPlayer> { return std::make_unique<QtMenuMusicPlayer>(); },
    };
    return factory;
}

} // namespace kelvra::media
