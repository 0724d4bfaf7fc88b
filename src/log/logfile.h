#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <mutex>

namespace kelvra {

/// The launcher's log file: every line the launcher writes to its console also goes here, after the
/// time in UTC, so that a player who started it from a menu has something to send. At kRotationSize
/// the file is renamed to launcher.log.1 (one old file is kept) and a new one begun. A log that cannot
/// be written is given up after one line on standard error; it never stops the launcher. Lines may come
/// from any thread.
class LogFile {
public:
    static constexpr qint64 kRotationSize = 1024 * 1024;
    static constexpr qsizetype kWaitingLines = 100;

    /// The process's one log.
    static LogFile &instance();

    /// Writes from now on to launcher.log in folder, beginning with the lines appended before (the first
    /// kWaitingLines of them: a process that never opens the log, a test, keeps no more).
    void open(const QString &folder);
    /// The folder the log is written in; empty before open().
    QString folder() const;
    /// Appends line with its UTC time.
    void append(const QString &line);

private:
    LogFile() = default;
    bool openFile();
    void write(const QByteArray &entry);
    void rotate();
    void giveUp();

    mutable std::mutex m_mutex;
    QString m_folder;
    QString m_path;
    QFile m_file;
    QList<QByteArray> m_waiting;
    bool m_failed = false;
};

/// Opens the log in the log folder of the platform services and sends Qt's own messages (QML
/// warnings, media errors) there too, after the console. Without a log folder there is no log.
void startLogFile();

} // namespace kelvra
