#include "errorreport.h"

#include <cstdio>
#include <typeinfo>

namespace kelvra {

void reportError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Unhandled error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled error of an unknown kind\n");
    }
    std::fflush(stderr);
}

void diagnostic(const QString &line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace kelvra
