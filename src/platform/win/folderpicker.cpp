#include "../folderpicker.h"
#include "dialogresult.h"
#include "wintext.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace kelvra::platform {
namespace {

using Microsoft::WRL::ComPtr;
using win::throwIfFailed;

/// The common item dialog needs COM in a single-threaded apartment. A thread that already has COM
/// keeps it as it is; one that had none gets it for the duration of the dialog only.
class ComApartment {
  public:
    ComApartment() {
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (result != RPC_E_CHANGED_MODE)
            throwIfFailed(result, "CoInitializeEx()");
        m_initialised = SUCCEEDED(result);
    }
    ~ComApartment() {
        if (m_initialised)
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

  private:
    bool m_initialised = false;
};

/// Sets the folder the dialog opens in. A folder that the shell cannot name (it went away since it was
/// looked at) leaves the dialog where the system would open it: the start is a convenience, not a
/// reason to fail.
void startIn(IFileDialog &dialog, const std::u16string &folder) {
    if (folder.empty())
        return;
    ComPtr<IShellItem> item;
    if (FAILED(SHCreateItemFromParsingName(win::toWide(folder).c_str(), nullptr, IID_PPV_ARGS(&item))))
        return;
    throwIfFailed(dialog.SetFolder(item.Get()), "IFileDialog::SetFolder()");
}

/// The Windows common item dialog in folder mode, modal to the window in the foreground (the
/// launcher's, whose button was just pressed), opening in the given folder; the working directory stays
/// as it is.
class CommonItemFolderPicker : public FolderPicker {
  public:
    std::optional<std::u16string> pickFolder(const std::u16string &title,
                                             const std::u16string &initialFolder) override {
        ComApartment apartment;
        ComPtr<IFileOpenDialog> dialog;
        throwIfFailed(
            CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
            "CoCreateInstance(FileOpenDialog)");
        FILEOPENDIALOGOPTIONS options = 0;
        throwIfFailed(dialog->GetOptions(&options), "IFileDialog::GetOptions()");
        throwIfFailed(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR),
                      "IFileDialog::SetOptions()");
        const std::wstring wideTitle = win::toWide(title);
        throwIfFailed(dialog->SetTitle(wideTitle.c_str()), "IFileDialog::SetTitle()");
        startIn(*dialog.Get(), initialFolder);
        if (!win::folderWasChosen(dialog->Show(GetForegroundWindow())))
            return std::nullopt;

        ComPtr<IShellItem> item;
        throwIfFailed(dialog->GetResult(&item), "IFileDialog::GetResult()");
        PWSTR path = nullptr;
        throwIfFailed(item->GetDisplayName(SIGDN_FILESYSPATH, &path), "IShellItem::GetDisplayName()");
        std::u16string folder = win::fromWide(path);
        CoTaskMemFree(path);
        return folder;
    }
};

} // namespace

std::unique_ptr<FolderPicker> createFolderPicker() {
    return std::make_unique<CommonItemFolderPicker>();
}

} // namespace kelvra::platform
