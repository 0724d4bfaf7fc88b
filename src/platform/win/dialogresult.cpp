/*
 * Sorts the HRESULTs of the folder dialog's COM calls into success, cancel and an exception that
 * names the failed call.
 */
#include "dialogresult.h"
#include "../folderpicker.h"
#include "wintext.h"

namespace kelvra::platform::win {

void throwIfFailed(HRESULT result, const char *call) {
    if (FAILED(result))
        throw FolderPickerError(std::string("The folder dialog failed: ") + call + " returned HRESULT " +
                                    hexCode(static_cast<unsigned long>(result)),
                                result);
}

bool folderWasChosen(HRESULT shown) {
    // A cancel is a failure code too, so it must be caught before throwIfFailed, which would throw
    // on it.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return false;
    throwIfFailed(shown, "IFileDialog::Show()");
    return true;
}

} // namespace kelvra::platform::win
