#pragma once

#include <QString>
#include <QTemporaryFile>

#include <cstdio>

namespace kelvra::test {

/// Captures what the process writes to standard error (where the default error report goes) while it
/// lives, or to another stream: standard output for the diagnostic lines.
class StderrCapture {
public:
    explicit StderrCapture(std::FILE *stream = stderr);
    ~StderrCapture();
    /// Everything written so far.
    QString text();

private:
    QTemporaryFile m_file;
    std::FILE *m_stream;
    int m_saved = -1;
};

} // namespace kelvra::test
