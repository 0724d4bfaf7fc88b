#pragma once

#include <string>
#include <vector>

// The support directory test is built three times: with a version resource that names company and
// product, with one that names neither, and with none. Each build links its own definition of the
// folders below the roaming folder that it must give.
extern const std::vector<std::u16string> expectedFolders;
