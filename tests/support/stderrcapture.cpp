/*
 * Points the stream's descriptor at a temporary file and keeps a duplicate to restore it, flushing
 * before each switch so that buffered text lands on the right side.
 */
#include "stderrcapture.h"

#include <cstdio>
#include <unistd.h>

namespace kelvra::test {

StderrCapture::StderrCapture(std::FILE *stream) : m_stream(stream) {
    m_file.open();
    std::fflush(m_stream);
    m_saved = ::dup(::fileno(m_stream));
    ::dup2(m_file.handle(), ::fileno(m_stream));
}

StderrCapture::~StderrCapture() {
    std::fflush(m_stream);
    ::dup2(m_saved, ::fileno(m_stream));
    ::close(m_saved);
}

QString StderrCapture::text() {
    std::fflush(m_stream);
    // The redirected stream shares this file offset; reading to the end puts it back for later
    // writes.
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
}

} // namespace kelvra::test
