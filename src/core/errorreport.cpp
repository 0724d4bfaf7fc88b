/*
 * Sends each error or diagnostic line to a standard stream and to the log file.
 */
#include "errorreport.h"

#include "log/logfile.h"

#include <cstdio>
#include <typeinfo>

namespace kelvra {

void reportError(std::exception_ptr error) {
    try {
        // Rethrowing lets the handlers below tell the error's type; error must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Unhandled error: %s\n", e.what());
        LogFile::instance().append(QStringLiteral("Unhandled error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        std::fprintf(stderr, "Unhandled error of an unknown kind\n");
        LogFile::instance().append(QStringLiteral("Unhandled error of an unknown kind"));
    }
    std::fflush(stderr);
}

void diagnostic(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Standard output into a pipe or file is block-buffered, so without this the line could appear
    // late.
    std::fflush(stdout);
    LogFile::instance().append(line);
}

} // namespace kelvra
