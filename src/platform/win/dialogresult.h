#pragma once

#include <windows.h>

namespace kelvra::platform::win {

/// Throws FolderPickerError carrying result when a step of the folder dialog failed.
void throwIfFailed(HRESULT result, const char *call);

/// Whether IFileDialog::Show() ended with a chosen folder (true) or a cancel (false); any other
/// failure throws FolderPickerError carrying the HRESULT.
bool folderWasChosen(HRESULT shown);

} // namespace kelvra::platform::win
