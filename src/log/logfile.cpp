/*
 * Appends time-stamped UTF-8 lines to one file under one mutex. Lines that arrive before open()
 * wait in memory and are written first once the file opens. open(), folder() and append() take the
 * lock; the private helpers rely on it being held, as the mutex is not recursive.
 */
#include "logfile.h"

#include "platform/services.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <utility>

namespace kelvra {

LogFile &LogFile::instance() {
    static LogFile log;
    return log;
}

void LogFile::open(const QString &folder) {
    std::lock_guard lock(m_mutex);
    m_file.close();
    m_failed = false;
    m_folder = folder;
    m_path = QDir(folder).filePath(QStringLiteral("launcher.log"));
    if (!openFile())
        return;
    for (const QByteArray &entry : std::exchange(m_waiting, {}))
        write(entry);
}

QString LogFile::folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

bool LogFile::openFile() {
    m_file.setFileName(m_path);
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return true;
    giveUp();
    return false;
}

void LogFile::append(const QString &line) {
    // Stamped before the lock is taken, so lines from two threads can land slightly out of time
    // order.
    const QByteArray entry = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                              line + QLatin1Char('\n'))
                                 .toUtf8();
    std::lock_guard lock(m_mutex);
    if (m_path.isEmpty()) {
        if (m_waiting.size() < kWaitingLines)
            m_waiting << entry;
        return;
    }
    write(entry);
}

void LogFile::write(const QByteArray &entry) {
    if (m_failed)
        return;
    // With 1,048,570 bytes in the file, a 10-byte entry would pass 1,048,576, so the file rotates
    // first. An empty file takes an entry of any size.
    if (m_file.size() > 0 && m_file.size() + entry.size() > kRotationSize)
        rotate();
    // m_failed is tested again because rotate() may have failed to reopen the file.
    if (m_failed || m_file.write(entry) != entry.size() || !m_file.flush())
        giveUp();
}

void LogFile::rotate() {
    // Closed first: Windows renames no open file.
    m_file.close();
    const QString old = m_path + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(m_path, old);
    // If the rename failed, the full file would otherwise be reopened and rotated again on every
    // write.
    if (QFile::exists(m_path))
        QFile::remove(m_path);
    openFile();
}

void LogFile::giveUp() {
    if (m_failed)
        return;
    m_failed = true;
    // Not a Qt warning: logQtMessage would call append(), which would block on the mutex held
    // here.
    std::fprintf(stderr, "The log file %s cannot be written (%s); going on without it\n",
                 m_path.toUtf8().constData(), m_file.errorString().toUtf8().constData());
    std::fflush(stderr);
    m_file.close();
}

namespace {

QtMessageHandler qtHandler = nullptr;

void logQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    qtHandler(type, context, message);
    LogFile::instance().append(message);
}

} // namespace

void startLogFile() {
    try {
        const auto folder = platform::require(platform::services().logDirectory, "log folder").path();
        LogFile::instance().open(QString::fromStdU16String(folder.u16string()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "There is no log file: %s\n", e.what());
        return;
    }
    // Installing twice would make logQtMessage its own predecessor and recurse without end.
    if (!qtHandler)
        qtHandler = qInstallMessageHandler(logQtMessage);
}

} // namespace kelvra
