/*
 * Asks the user for a folder and hands back its path; an empty string stands for cancel or
 * failure. Browse and BrowseLegacy turn the current path into a start folder through
 * StartingFolder, then run a modal picker. The modern route is PickFolder, which passes the answer
 * of ShowFolderDialog on to DropDoubledName; the legacy route fills an OPENFILENAMEW and leaves
 * the hook and the OK button to a FolderOnlyDialog. Nothing is kept between calls except the shell
 * function that is looked up once.
 */
#include "stubs/setup/nativeui/FolderBrowser.h"
#include <commdlg.h>
#include <shobjidl.h>
#include <cwchar>
#include <memory>
#include "platform/core/OsVersion.h"
#include "platform/core/PathUtil.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/FolderOnlyDialog.h"

namespace {

const wchar_t kPredefinedName[] = L"TwPredefOpen";

const CLSID kClsidFileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
const IID kIidFileOpenDialog = {0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
const IID kIidFileDialog2 = {0x61744FC7, 0x85B5, 0x4791, {0xA9, 0xB0, 0x27, 0x22, 0x76, 0x30, 0x9B, 0x13}};
const IID kIidShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};

// Matches no file, so the legacy picker lists folders only.
const wchar_t kFoldersOnlyFilter[] = L"Folders Only\0zzzzzzzzz.zzzzzzzzzzzzzzzzzzzzzz\0";

// The structure of Windows 2000 and later (FlagsEx included).
constexpr DWORD kOpenFileNameSize = 88;
static_assert(sizeof(OPENFILENAMEW) == kOpenFileNameSize || sizeof(void*) != 4, "OPENFILENAMEW layout");

// The legacy limit, terminator included: FolderOnlyDialog refuses a folder that does not fit.
constexpr DWORD kResultChars = 260;
constexpr DWORD kTitleChars = 256;

using CreateItemFunction = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);

// Looked up once per process; the library stays loaded.
CreateItemFunction CreateItemFromParsingName() {
    // A failed lookup is kept as well: the pointer then stays null for the whole process, so
    // callers test it before use.
    static const CreateItemFunction function = [] {
        HMODULE shell = LoadSystemLibrary(L"Shell32.dll");
        return shell ? reinterpret_cast<CreateItemFunction>(
                           reinterpret_cast<void*>(GetProcAddress(shell, "SHCreateItemFromParsingName")))
                     : nullptr;
    }();
    return function;
}

struct CoTaskMemDeleter {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// True for files as well as folders. A path whose attributes cannot be read, for whatever reason,
// counts as missing.
bool Exists(const std::wstring& path) {
    return !path.empty() &&
           GetFileAttributesW(PathUtil::AddLongPathPrefix(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "C:" names the drive's current folder, not its root.
std::wstring WithRootBackslash(const std::wstring& folder) {
    return folder.size() == 2 && folder[1] == L':' ? folder + L"\\" : folder;
}

}  // namespace

std::wstring FolderBrowser::Browse(const std::wstring& name, const std::wstring& currentPath, HWND owner,
                                   const std::wstring& title, const std::wstring& okLabel,
                                   const std::wstring& fileNameLabel, const std::wstring& cancelLabel,
                                   bool hidePinnedPlaces) {
    // The comparison is exact, case included, and comes before any path or dialog work.
    if (name != kPredefinedName) return std::wstring();
    if (!IsWindowsVistaOrLater())
        return BrowseLegacy(name, currentPath, owner, title, okLabel, fileNameLabel, cancelLabel);
    // Only the legacy picker shows the pending name; here it is dropped and the dialog just opens
    // at the existing part.
    std::wstring pendingName;
    const std::wstring start = StartingFolder(currentPath, pendingName);
    return PickFolder(start, owner, title, okLabel, fileNameLabel, cancelLabel, hidePinnedPlaces);
}

std::wstring FolderBrowser::BrowseLegacy(const std::wstring& name, const std::wstring& currentPath, HWND owner,
                                         const std::wstring& title, const std::wstring& okLabel,
                                         const std::wstring& fileNameLabel, const std::wstring& cancelLabel) {
    if (name != kPredefinedName) return std::wstring();
    std::wstring pendingName;
    const std::wstring start = StartingFolder(currentPath, pendingName);
    return ShowLegacyDialog(start, pendingName, owner, title, okLabel, fileNameLabel, cancelLabel);
}

std::wstring FolderBrowser::StartingFolder(const std::wstring& currentPath, std::wstring& pendingName) {
    pendingName.clear();
    // With "C:\Apps\New" where only "C:\Apps" exists, the start is "C:\Apps" and "New" is left
    // pending. The root backslash goes on before the prefix, because WithRootBackslash recognises
    // a bare drive by its length of two.
    const std::wstring existing = PathUtil::FindExistingAncestor(PathUtil::Normalize(currentPath), pendingName);
    return PathUtil::AddLongPathPrefix(WithRootBackslash(existing));
}

std::wstring FolderBrowser::ShowFolderDialog(const std::wstring& startFolder, HWND owner, const std::wstring& title,
                                             const std::wstring& okLabel, const std::wstring& fileNameLabel,
                                             const std::wstring& cancelLabel, bool hidePinnedPlaces) {
    // The item dialog needs an apartment; the UI thread has one already
    // (S_FALSE then), a thread without COM gets CO_E_NOTINITIALIZED.
    ScopedComInit com(COINIT_APARTMENTTHREADED);
    // Declared after com, so the dialog and the shell items below are released before COM is
    // uninitialised.
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(kClsidFileOpenDialog, nullptr, CLSCTX_ALL, kIidFileOpenDialog,
                                reinterpret_cast<void**>(dialog.GetAddressOf()))))
        return std::wstring();

    // Exactly these: without FOS_FILEMUSTEXIST a typed new name is taken too.
    FILEOPENDIALOGOPTIONS options = FOS_PICKFOLDERS;
    if (hidePinnedPlaces) options |= FOS_HIDEPINNEDPLACES;
    // Replaces the dialog's default options instead of adding to them.
    dialog->SetOptions(options);
    dialog->SetTitle(title.c_str());
    dialog->SetFileNameLabel(fileNameLabel.c_str());
    dialog->SetOkButtonLabel(okLabel.c_str());
    if (!cancelLabel.empty()) {
        // The cancel label needs the newer interface, which came with Windows 7; where the query
        // fails, the system's text stays.
        ComPtr<IFileDialog2> dialog2;
        if (SUCCEEDED(dialog->QueryInterface(kIidFileDialog2, reinterpret_cast<void**>(dialog2.GetAddressOf()))))
            dialog2->SetCancelButtonLabel(cancelLabel.c_str());
    }

    CreateItemFunction createItem = CreateItemFromParsingName();
    // Without the function or a usable start folder the dialog still opens, at its own default
    // folder.
    if (createItem && !startFolder.empty()) {
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(createItem(startFolder.c_str(), nullptr, kIidShellItem,
                                 reinterpret_cast<void**>(folder.GetAddressOf()))))
            dialog->SetFolder(folder.Get());
    }

    // Cancel arrives as a failure code too, so it takes the same exit as an error.
    if (FAILED(dialog->Show(owner))) return std::wstring();
    ComPtr<IShellItem> chosen;
    if (FAILED(dialog->GetResult(chosen.GetAddressOf())) || !chosen) return std::wstring();
    wchar_t* rawPath = nullptr;
    // Fails for items without a file-system path, such as virtual folders. The string is allocated
    // by the shell and must go back through CoTaskMemFree, hence the deleter below.
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &rawPath)) || !rawPath) return std::wstring();
    std::unique_ptr<wchar_t, CoTaskMemDeleter> path(rawPath);
    return std::wstring(path.get());
}

std::wstring FolderBrowser::PickFolder(const std::wstring& startFolder, HWND owner, const std::wstring& title,
                                       const std::wstring& okLabel, const std::wstring& fileNameLabel,
                                       const std::wstring& cancelLabel, bool hidePinnedPlaces) {
    return DropDoubledName(
        ShowFolderDialog(startFolder, owner, title, okLabel, fileNameLabel, cancelLabel, hidePinnedPlaces));
}

std::wstring FolderBrowser::DropDoubledName(const std::wstring& answer) {
    // Existence is tested first, so a real "D:\Apps\Apps" is kept. If it is missing but "D:\Apps"
    // exists, the names match and "D:\Apps" is answered; a new "D:\Apps\Tool" has a different last
    // name and passes through.
    if (answer.empty() || Exists(answer)) return answer;
    const std::wstring parent = PathUtil::GetParent(answer);
    const std::wstring name = PathUtil::GetFileName(answer);
    if (parent.empty() || name.empty() || _wcsicmp(name.c_str(), PathUtil::GetFileName(parent).c_str()) != 0)
        return answer;
    return Exists(parent) ? PathUtil::AddLongPathPrefix(parent) : answer;
}

std::wstring FolderBrowser::ShowLegacyDialog(const std::wstring& startFolder, const std::wstring& pendingName,
                                             HWND owner, const std::wstring& title, const std::wstring& okLabel,
                                             const std::wstring& fileNameLabel, const std::wstring& cancelLabel) {
    wchar_t result[kResultChars] = {};
    wchar_t fileTitle[kTitleChars] = {};
    // Keeps a pointer to result and is reached by address through lCustData, so both must live
    // until GetOpenFileNameW returns.
    FolderOnlyDialog hook(result, kResultChars, pendingName, okLabel, fileNameLabel, cancelLabel);

    OPENFILENAMEW request = {};
    request.lStructSize = kOpenFileNameSize;
    request.hwndOwner = owner;
    request.lpstrFilter = kFoldersOnlyFilter;
    request.nFilterIndex = 1;
    request.lpstrFile = result;
    request.nMaxFile = kResultChars;
    request.lpstrFileTitle = fileTitle;
    request.nMaxFileTitle = kTitleChars;
    request.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    request.lpstrTitle = title.empty() ? nullptr : title.c_str();
    // OFN_EXPLORER makes the hook a child dialog, which FolderOnlyDialog relies on when it takes
    // the parent as the real dialog. A hooked dialog is resizable only with OFN_ENABLESIZING.
    request.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING;
    request.lCustData = reinterpret_cast<LPARAM>(&hook);
    request.lpfnHook = &FolderOnlyDialog::HookProc;
    request.FlagsEx = 0;

    // On success result holds the folder that OnOkCommand wrote, not a file name.
    if (!GetOpenFileNameW(&request)) return std::wstring();
    return std::wstring(result);
}
