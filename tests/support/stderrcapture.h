#pragma once

#include <QString>
#include <QTemporaryFile>

namespace kelvra::test {

/// Captures what the process writes to standard error (where the default error report goes) while it
/// lives.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    /// Everything written so far.
    QString text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace kelvra::test
