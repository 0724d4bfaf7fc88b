#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

/// A private PulseAudio server whose only output is a null sink, so that what the launcher plays
/// can be recorded from the sink's monitor and measured, without a sound card and without touching
/// anyone else's audio. Constructing it points this process's PulseAudio clients at the server.
class NullAudioSink {
public:
    NullAudioSink();
    ~NullAudioSink();
    NullAudioSink(const NullAudioSink &) = delete;
    NullAudioSink &operator=(const NullAudioSink &) = delete;

    /// Whether the server came up; the reason is in error() otherwise.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    /// Records what the sink plays for the given time and writes it to a raw PCM file
    /// (signed 16-bit little endian, 44100 Hz, stereo); returns the file's path.
    QString record(double seconds);
    /// The RMS amplitude of a recording (0 silent, 1 full scale), as sox measures it.
    static double rmsAmplitude(const QString &recording);

private:
    QTemporaryDir m_runtimeDir;
    QProcess m_server;
    bool m_ready = false;
    QString m_error;
    int m_recordings = 0;
};

} // namespace kelvra::test
