/*
 * Turns company, product and executable names into folder names by string work alone, without
 * touching the disk; folderNamesFor passes each part through sanitizeFolderName.
 */
#include "foldername.h"

namespace kelvra::platform {

std::u16string sanitizeFolderName(std::u16string_view name) {
    static constexpr std::u16string_view forbidden = u"<>:\"/\\|?*";
    std::u16string result(name);
    for (char16_t &c : result) {
        if (forbidden.find(c) != std::u16string_view::npos)
            c = u'_';
    }
    // Strips from the end, so "Game. ." becomes "Game" while "a.b" keeps its dot; the empty test
    // guards back() once nothing is left.
    while (!result.empty() && (result.back() == u' ' || result.back() == u'.'))
        result.pop_back();
    if (result.size() > 255)
        result.resize(255);
    return result;
}

std::vector<std::u16string> folderNamesFor(std::u16string_view company, std::u16string_view product,
                                           std::u16string_view executableStem) {
    std::vector<std::u16string> names;
    if (!company.empty())
        names.push_back(sanitizeFolderName(company));
    names.push_back(sanitizeFolderName(product.empty() ? executableStem : product));
    return names;
}

} // namespace kelvra::platform
