#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvra::platform {

/// A name made safe as a Windows folder name: each of < > : " / \ | ? * becomes "_", trailing blanks
/// and dots are removed, and the result is cut to 255 UTF-16 code units.
std::u16string sanitizeFolderName(std::u16string_view name);

/// The folders below the per-user base folder that hold the launcher's files: the company folder
/// (left out when there is no company name) and the product folder (the executable's name without
/// its extension when there is no product name), each sanitised.
std::vector<std::u16string> folderNamesFor(std::u16string_view company, std::u16string_view product,
                                           std::u16string_view executableStem);

} // namespace kelvra::platform
