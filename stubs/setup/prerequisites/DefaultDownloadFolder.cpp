/*
 * Asks the shell's known-folder manager for the Downloads path and falls back to the temporary
 * folder when that gives nothing usable; the choice itself is kept apart from the system calls.
 */
#include "stubs/setup/prerequisites/DefaultDownloadFolder.h"

#include "platform/core/TempFolder.h"
#include "platform/ui/GdiScopes.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

std::wstring KnownDownloadsFolder() {
    // Declared first so that it is destroyed last, after the COM pointers have released their
    // interfaces.
    ScopedComInit com;
    ComPtr<IKnownFolderManager> manager;
    if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER, IID_IKnownFolderManager,
                                reinterpret_cast<void**>(manager.ReleaseAndGetAddressOf()))) ||
        !manager)
        return {};
    ComPtr<IKnownFolder> folder;
    if (FAILED(manager->GetFolder(FOLDERID_Downloads, folder.ReleaseAndGetAddressOf())) || !folder)
        return {};
    PWSTR path = nullptr;
    if (FAILED(folder->GetPath(KF_FLAG_DEFAULT_PATH | KF_FLAG_DONT_VERIFY, &path)) || !path)
        return {};
    std::wstring text = path;
    CoTaskMemFree(path);
    return text;
}

}  // namespace

// A known path of 258 characters without a backslash becomes 259, and 260 with the terminator,
// which still fits; one of 259 gives 261 and selects the fallback, returned unchanged.
std::wstring ChooseDownloadFolder(const std::wstring& known, const std::wstring& fallback) {
    std::wstring folder = known;
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    // With its terminator it must fit in MAX_PATH.
    if (folder.empty() || folder.size() + 1 > MAX_PATH)
        return fallback;
    return folder;
}

std::wstring GetDefaultDownloadFolder() {
    std::wstring temp = GetTempDir();
    if (!temp.empty() && temp.back() != L'\\')
        temp += L'\\';
    return ChooseDownloadFolder(KnownDownloadsFolder(), temp);
}
