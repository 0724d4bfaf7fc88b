// The Authenticode verifier on whole files, as the update server might send them.
#include "verifierfixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *path = kelvra::fuzz::inputFile();
    kelvra::fuzz::writeInput(path, {data, data + size});
    kelvra::fuzz::judge(path);
    return 0;
}
