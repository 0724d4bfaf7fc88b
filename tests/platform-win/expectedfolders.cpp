/*
 * Fills the list from KELVRA_EXPECTED_FOLDERS, which each build must define.
 */
#include "expectedfolders.h"

const std::vector<std::u16string> expectedFolders{KELVRA_EXPECTED_FOLDERS};
