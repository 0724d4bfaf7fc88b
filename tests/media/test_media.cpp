#include "await.h"
#include "media/mediaplayers.h"
#include "media/qtmediaplayers.h"
#include "nullaudiosink.h"
#include "stderrcapture.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using kelvra::media::mediaFactory;
using kelvra::test::NullAudioSink;

namespace {

// The level of a track that plays: the menu music at its menu volume is far above this, and a
// silent sink is far below it.
constexpr double audibleLevel = 0.002;
constexpr double silentLevel = 0.0002;

// Time for a request to reach the sink through the player's and the server's buffers.
constexpr int settleMs = 800;

// Whether a player goes away cleanly depends on the back end's timing, so the teardown cases make
// and drop this many players each. The test also runs with freed memory poisoned, which turns a
// teardown that reads freed memory into a crash on the first round rather than some runs later.
constexpr int teardownRounds = 4;

// How far a track has got when its player goes.
enum class TrackStage { Loading, Playing, Failed };

// Lines of the default error report; the media back end writes warnings of its own beside them.
QStringList reportedErrors(kelvra::test::StderrCapture &capture) {
    QStringList reported;
    for (const QString &line : capture.text().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Unhandled error")))
            reported << line;
    return reported;
}

bool showsPicture(const QImage &image) {
    // Count the pixels that are clearly not black; the video's darkest parts are still dim colour.
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            lit += qGray(image.pixel(x, y)) > 16 ? 1 : 0;
    const int samples = ((image.height() + 3) / 4) * ((image.width() + 3) / 4);
    return lit > samples / 4;
}

/// An HTTP server on 127.0.0.1 that takes every connection and never answers: a media back end that
/// opens a track from it waits for ever.
class SilentServer {
public:
    SilentServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *connection = m_server.nextPendingConnection())
                m_connections.push_back(connection);
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl folder() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    qsizetype connections() const { return m_connections.size(); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_connections; // owned by the server
};

} // namespace

/// The background video and the menu music on the real Qt Multimedia back end: the sound measured
/// at a private PulseAudio null sink, the picture grabbed from a window on the X server.
class TestMedia : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void musicLevelFollowsVolume_data();
    void musicLevelFollowsVolume();
    void levelScalesLinearlyWithVolume_data();
    void levelScalesLinearlyWithVolume();
    void volumeChangesWhilePlaying();
    void stopAndReleaseSilenceTheMusic_data();
    void stopAndReleaseSilenceTheMusic();
    void unplayableMusicIsOneReportedError_data();
    void unplayableMusicIsOneReportedError();
    void musicPlayerGoesAwayCleanly_data();
    void musicPlayerGoesAwayCleanly();

    void videoShowsItsPicture();
    void unplayableVideoFailsToInitialize_data();
    void unplayableVideoFailsToInitialize();
    void videoGoesAwayCleanly_data();
    void videoGoesAwayCleanly();

    void unansweredTrackIsGivenUp_data();
    void unansweredTrackIsGivenUp();

private:
    double levelNow(double seconds = 1.5) { return NullAudioSink::rmsAmplitude(m_sink->record(seconds)); }
    std::unique_ptr<kelvra::media::MenuMusicPlayer> playingMusic(const QString &asset, double volume);
    void waitForSound();

    kelvra::test::TestHome m_home;
    std::unique_ptr<NullAudioSink> m_sink;
    double m_toneLevelPerVolume = 0;
};

void TestMedia::initTestCase() {
    // The sink must exist before the first player, so that the players connect to it.
    m_sink = std::make_unique<NullAudioSink>();
    QVERIFY2(m_sink->isReady(), qPrintable(m_sink->error()));
}

std::unique_ptr<kelvra::media::MenuMusicPlayer> TestMedia::playingMusic(const QString &asset, double volume) {
    auto music = mediaFactory().makeMusic();
    music->setVolume(volume);
    music->setLooping(true);
    music->play(asset);
    if (volume > 0)
        waitForSound();
    else
        QTest::qWait(settleMs);
    return music;
}

void TestMedia::waitForSound() {
    // Starting a track takes the back end a moment, longer on a busy machine.
    const QDeadlineTimer deadline(15000);
    while (levelNow(0.3) <= audibleLevel)
        QVERIFY2(!deadline.hasExpired(), "no sound arrived at the sink");
    QTest::qWait(settleMs);
}

void TestMedia::musicLevelFollowsVolume_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("audible");
    QTest::newRow("menu music on") << 0.075 << true;
    QTest::newRow("menu music off") << 0.0 << false;
}

void TestMedia::musicLevelFollowsVolume() {
    QFETCH(double, volume);
    QFETCH(bool, audible);
    // The volume is asked for before the track, as the home page does; it must already hold when
    // the first sound comes out.
    const auto music = playingMusic(QStringLiteral("menu.mp3"), volume);
    const double level = levelNow();
    if (audible) {
        QVERIFY2(level > audibleLevel, qPrintable(QString::number(level)));
    } else {
        QVERIFY2(level < silentLevel, qPrintable(QString::number(level)));
        // It was playing all along, only silently.
        music->setVolume(0.075);
        waitForSound();
    }
}

void TestMedia::levelScalesLinearlyWithVolume_data() {
    QTest::addColumn<double>("volume");
    QTest::newRow("0.4") << 0.4;
    QTest::newRow("0.2") << 0.2;
    QTest::newRow("0.075") << 0.075;
    QTest::newRow("0.03") << 0.03;
}

void TestMedia::levelScalesLinearlyWithVolume() {
    QFETCH(double, volume);
    // A steady tone, so that the level depends on the volume alone. The first row sets the scale.
    const auto music = playingMusic(QStringLiteral("tone.mp3"), volume);
    const double perVolume = levelNow() / volume;
    if (m_toneLevelPerVolume == 0)
        m_toneLevelPerVolume = perVolume;
    QVERIFY2(
        qAbs(perVolume / m_toneLevelPerVolume - 1.0) < 0.1,
        qPrintable(
            QStringLiteral("level per volume %1, first row %2").arg(perVolume).arg(m_toneLevelPerVolume)));
}

void TestMedia::volumeChangesWhilePlaying() {
    const auto music = playingMusic(QStringLiteral("tone.mp3"), 0.075);
    const double on = levelNow(1.0);

    music->setVolume(0.0);
    QTest::qWait(settleMs);
    const double off = levelNow(1.0);
    QVERIFY2(off < silentLevel, qPrintable(QString::number(off)));

    // The track went on silently; turning the volume up brings it back at the same level.
    music->setVolume(0.075);
    QTest::qWait(settleMs);
    const double again = levelNow(1.0);
    QVERIFY2(qAbs(again / on - 1.0) < 0.1, qPrintable(QStringLiteral("%1 then %2").arg(on).arg(again)));
}

void TestMedia::stopAndReleaseSilenceTheMusic_data() {
    QTest::addColumn<bool>("release");
    QTest::newRow("stop") << false;
    QTest::newRow("stop and release") << true;
}

void TestMedia::stopAndReleaseSilenceTheMusic() {
    QFETCH(bool, release);
    const auto music = playingMusic(QStringLiteral("menu.mp3"), 0.075);
    QVERIFY(levelNow(1.0) > audibleLevel);

    music->stop();
    if (release) {
        music->release();
        // A released player takes no more requests: none of these brings the music back.
        music->setVolume(0.075);
        music->setLooping(true);
        music->play(QStringLiteral("menu.mp3"));
    }
    QTest::qWait(settleMs);
    const double level = levelNow();
    QVERIFY2(level < silentLevel, qPrintable(QString::number(level)));
}

void TestMedia::unplayableMusicIsOneReportedError_data() {
    QTest::addColumn<QString>("asset");
    QTest::newRow("missing") << QStringLiteral("absent.mp3");
    QTest::newRow("not a sound") << QStringLiteral("broken.mp3");
}

void TestMedia::unplayableMusicIsOneReportedError() {
    QFETCH(QString, asset);
    kelvra::test::StderrCapture errors;
    const auto music = mediaFactory().makeMusic();
    music->setVolume(0.075);
    music->play(asset);
    QTRY_VERIFY_WITH_TIMEOUT(!reportedErrors(errors).isEmpty(), 10000);
    QVERIFY2(reportedErrors(errors).constFirst().contains(asset), qPrintable(errors.text()));

    // The same player still plays a good track afterwards, and the failure was reported once.
    music->play(QStringLiteral("tone.mp3"));
    waitForSound();
    QVERIFY2(reportedErrors(errors).size() == 1, qPrintable(errors.text()));
}

void TestMedia::musicPlayerGoesAwayCleanly_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<TrackStage>("stage");
    QTest::addColumn<bool>("release");
    // The launch releases the music when it starts the game; the home page drops its player.
    QTest::newRow("released while loading") << QStringLiteral("tone.mp3") << TrackStage::Loading << true;
    QTest::newRow("released while playing") << QStringLiteral("tone.mp3") << TrackStage::Playing << true;
    QTest::newRow("released after failing") << QStringLiteral("broken.mp3") << TrackStage::Failed << true;
    QTest::newRow("dropped while loading") << QStringLiteral("tone.mp3") << TrackStage::Loading << false;
    QTest::newRow("dropped while playing") << QStringLiteral("tone.mp3") << TrackStage::Playing << false;
    QTest::newRow("dropped after failing") << QStringLiteral("broken.mp3") << TrackStage::Failed << false;
}

void TestMedia::musicPlayerGoesAwayCleanly() {
    QFETCH(QString, asset);
    QFETCH(TrackStage, stage);
    QFETCH(bool, release);
    for (int round = 0; round < teardownRounds; ++round) {
        kelvra::test::StderrCapture errors;
        auto music = mediaFactory().makeMusic();
        music->setVolume(0.075);
        music->play(asset);
        if (stage == TrackStage::Playing)
            waitForSound();
        if (stage == TrackStage::Failed)
            QTRY_VERIFY_WITH_TIMEOUT(!reportedErrors(errors).isEmpty(), 10000);
        if (release) {
            music->stop();
            music->release();
        }
        music.reset();
    }
    // Nothing was left playing behind the players that went.
    const double level = levelNow(1.0);
    QVERIFY2(level < silentLevel, qPrintable(QString::number(level)));
}

void TestMedia::videoShowsItsPicture() {
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    QQmlComponent layer(view.engine());
    layer.setData("import QtQuick\nimport QtMultimedia\n"
                  "VideoOutput { fillMode: VideoOutput.Stretch }",
                  QUrl());
    QScopedPointer<QObject> root(layer.create());
    QVERIFY2(root, qPrintable(layer.errorString()));
    view.setContent(QUrl(), &layer, root.get());
    view.resize(910, 540);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY2(!showsPicture(view.grabWindow()), "the window is black before the video plays");

    const auto video = mediaFactory().makeVideo(QStringLiteral("assets/background.mp4"));
    video->attachOutput(root.get());
    kelvra::test::await(video->initialize());
    video->setLooping(true);
    video->setVolume(0.0);
    video->play();
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(view.grabWindow()), 10000);

    // Qt Multimedia chooses its back end once per process; the launcher runs on GStreamer.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(loaded.contains("libgstreamermediaplugin"));
    QVERIFY(!loaded.contains("libffmpegmediaplugin"));
}

void TestMedia::unplayableVideoFailsToInitialize_data() {
    QTest::addColumn<QString>("asset");
    QTest::newRow("missing") << QStringLiteral("assets/absent.mp4");
    QTest::newRow("cut short") << QStringLiteral("assets/broken.mp4");
}

void TestMedia::unplayableVideoFailsToInitialize() {
    QFETCH(QString, asset);
    const auto video = mediaFactory().makeVideo(asset);
    const QString failure = kelvra::test::failureOf(video->initialize());
    QVERIFY2(failure.contains(asset), qPrintable(failure));
}

void TestMedia::videoGoesAwayCleanly_data() {
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("play");
    QTest::newRow("opened") << QStringLiteral("assets/background.mp4") << false;
    QTest::newRow("playing") << QStringLiteral("assets/background.mp4") << true;
    QTest::newRow("cut short") << QStringLiteral("assets/broken.mp4") << false;
}

void TestMedia::videoGoesAwayCleanly() {
    QFETCH(QString, asset);
    QFETCH(bool, play);
    for (int round = 0; round < teardownRounds; ++round) {
        const auto video = mediaFactory().makeVideo(asset);
        const QString failure = kelvra::test::failureOf(video->initialize());
        if (play) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            video->play();
            QTest::qWait(settleMs);
        }
    }
}

void TestMedia::unansweredTrackIsGivenUp_data() {
    QTest::addColumn<bool>("video");
    QTest::newRow("background video") << true;
    QTest::newRow("menu music") << false;
}

void TestMedia::unansweredTrackIsGivenUp() {
    QFETCH(bool, video);
    // The back end waits for the silent server; the player gives up after the bound and says why.
    SilentServer server;
    const std::chrono::milliseconds bound{1500};
    const QUrl track =
        server.folder().resolved(QUrl(video ? QStringLiteral("background.mp4") : QStringLiteral("menu.mp3")));
    QString failure;
    std::unique_ptr<QObject> player;
    kelvra::test::StderrCapture errors;
    QElapsedTimer waited;
    waited.start();
    if (video) {
        auto background = std::make_unique<kelvra::media::QtBackgroundVideo>(track, bound);
        failure = kelvra::test::failureOf(background->initialize());
        player = std::move(background);
    } else {
        auto music = std::make_unique<kelvra::media::QtMenuMusicPlayer>(server.folder(), bound);
        music->setVolume(0.075);
        music->play(QStringLiteral("menu.mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(!reportedErrors(errors).isEmpty(), 10000);
        failure = reportedErrors(errors).join(QLatin1Char('\n'));
        player = std::move(music);
    }
    QVERIFY2(waited.elapsed() >= bound.count(), qPrintable(QString::number(waited.elapsed())));
    QVERIFY2(server.connections() > 0, "the back end never asked the server");
    QVERIFY2(failure.contains(track.toString()) &&
                 failure.contains(QStringLiteral("did not open it within 1.5 s")),
             qPrintable(failure));
    // The track is let go, once: nothing more is reported while the server still holds the connection.
    QTest::qWait(2 * bound.count());
    QCOMPARE(reportedErrors(errors).size(), video ? 0 : 1);
}

QTEST_MAIN(TestMedia)

#include "test_media.moc"
