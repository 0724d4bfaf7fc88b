#include "stderrcapture.h"

#include <cstdio>
#include <unistd.h>

namespace kelvra::test {

StderrCapture::StderrCapture() {
    m_file.open();
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
}

QString StderrCapture::text() {
    std::fflush(stderr);
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
}

} // namespace kelvra::test
