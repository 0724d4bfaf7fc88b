// How the background video and the menu music get over the end of their loops: watched frame by
// frame at the video's output, and listened to at a private PulseAudio null sink. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x800x24" bench/bench_media_seams
// Takes about 40 s: both loops must come round once.
#include "await.h"
#include "media/mediaplayers.h"
#include "media_window.h"
#include "nullaudiosink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

namespace {

constexpr double videoLoopSeconds = 16.0;
constexpr double musicLoopSeconds = 32.0;
constexpr int sampleRate = 44100;

struct Frame {
    qint64 arrivedMs;
    bool empty;        // the output would show nothing: the black under the video
    double brightness; // mean grey level 0..255
};

Frame measure(const QVideoFrame &frame, qint64 arrivedMs) {
    const QImage image = frame.isValid() ? frame.toImage() : QImage();
    if (image.isNull())
        return {arrivedMs, true, 0};
    const QImage small = image.scaled(48, 27);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += qGray(small.pixel(x, y));
    return {arrivedMs, false, sum / (small.width() * small.height())};
}

void reportVideo(const std::vector<Frame> &frames) {
    // The first frames come while the pipeline starts up; the loop ends come later.
    constexpr qint64 settledMs = 3000;
    std::vector<double> levels;
    int empty = 0;
    qint64 longestWait = 0, waitAt = 0;
    const Frame *darkest = nullptr;
    for (size_t i = 1; i < frames.size(); ++i) {
        const Frame &frame = frames[i];
        if (frame.empty) {
            ++empty;
            std::printf("video: empty frame at %.2f s\n", frame.arrivedMs / 1000.0);
            continue;
        }
        levels.push_back(frame.brightness);
        if (!darkest || frame.brightness < darkest->brightness)
            darkest = &frame;
        const qint64 wait = frame.arrivedMs - frames[i - 1].arrivedMs;
        if (frames[i - 1].arrivedMs >= settledMs && wait > longestWait) {
            longestWait = wait;
            waitAt = frame.arrivedMs;
        }
    }
    if (levels.empty()) {
        std::printf("video: no picture arrived\n");
        return;
    }
    std::sort(levels.begin(), levels.end());
    const double median = levels[levels.size() / 2];
    std::printf("video: %zu frames in %.1f s (%d empty), median brightness %.1f/255\n", frames.size(),
                (frames.back().arrivedMs - frames.front().arrivedMs) / 1000.0, empty, median);
    std::printf("video: darkest frame %.1f/255 (%.0f %% of median) at %.2f s\n", darkest->brightness,
                100.0 * darkest->brightness / median, darkest->arrivedMs / 1000.0);
    std::printf(
        "video: longest wait between frames after %.0f s: %lld ms, at %.2f s (loop ends every %.0f s)\n",
        settledMs / 1000.0, static_cast<long long>(longestWait), waitAt / 1000.0, videoLoopSeconds);
}

void reportMusic(const QString &recording, double recordingStartedAt) {
    QFile file(recording);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype frames = bytes.size() / 4;

    // Near-silence: both channels within about -60 dB of full scale.
    const auto quiet = [&](qsizetype i) {
        return std::abs(samples[2 * i]) < 33 && std::abs(samples[2 * i + 1]) < 33;
    };
    qsizetype first = 0;
    while (first < frames && quiet(first))
        ++first;
    qsizetype longestRun = 0, runStart = 0, longestAt = 0;
    for (qsizetype i = first; i < frames; ++i) {
        if (!quiet(i))
            continue;
        if (i == first || !quiet(i - 1))
            runStart = i;
        if (i - runStart + 1 > longestRun) {
            longestRun = i - runStart + 1;
            longestAt = runStart;
        }
    }
    // A click is a step between neighbouring samples larger than the music itself makes: compare
    // the steps at the edges of the seam's silence with those in the rest of the recording.
    const qsizetype edge = sampleRate / 20;
    int seamStep = 0, otherStep = 0;
    for (qsizetype i = first + 1; i < frames; ++i) {
        const bool nearSeam = i > longestAt - edge && i < longestAt + longestRun + edge;
        int &largest = nearSeam ? seamStep : otherStep;
        for (int channel = 0; channel < 2; ++channel)
            largest = std::max(largest, std::abs(samples[2 * i + channel] - samples[2 * (i - 1) + channel]));
    }
    std::printf(
        "music: recorded %.1f s at full volume, sound from %.2f s (loop ends every %.0f s of playing)\n",
        frames / double(sampleRate), recordingStartedAt + first / double(sampleRate), musicLoopSeconds);
    std::printf("music: longest near-silence %.1f ms, at %.2f s\n", 1000.0 * longestRun / sampleRate,
                recordingStartedAt + longestAt / double(sampleRate));
    std::printf("music: largest step between samples at the seam %.4f, elsewhere %.4f of full scale\n",
                seamStep / 32768.0, otherStep / 32768.0);
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    kelvra::test::NullAudioSink sink;
    if (!sink.isReady()) {
        std::printf("no audio sink: %s\n", qPrintable(sink.error()));
        return 1;
    }

    // The frames outlive the window, whose output still hands over an empty frame as it closes.
    QElapsedTimer clock;
    std::vector<Frame> frames;
    kelvra::bench::VideoWindow window;
    auto *videoSink = window.output()->property("videoSink").value<QVideoSink *>();
    QObject::connect(videoSink, &QVideoSink::videoFrameChanged, &app,
                     [&](const QVideoFrame &frame) { frames.push_back(measure(frame, clock.elapsed())); });

    auto music = kelvra::media::mediaFactory().makeMusic();
    clock.start();
    kelvra::test::await(window.start());
    music->setVolume(1.0);
    music->setLooping(true);
    music->play(QStringLiteral("menu.mp3"));

    // Listen from shortly before the music's first loop ends until shortly after; the video loops
    // twice meanwhile.
    QTest::qWait(static_cast<int>((musicLoopSeconds - 3) * 1000));
    const double recordingStartedAt = clock.elapsed() / 1000.0;
    const QString recording = sink.record(7.0);

    reportVideo(frames);
    reportMusic(recording, recordingStartedAt);
    return 0;
}
