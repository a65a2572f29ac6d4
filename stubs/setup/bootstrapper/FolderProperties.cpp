/*
 * Turns a folder property name into a path, first by direct system calls and environment lookups,
 * then by a table of shell folder ids. ResolveFolderProperty drives both steps and replaces the
 * name only after one has succeeded. For a table entry, ResolveShellFolder goes from the shell's
 * item list to shfolder.dll and, on old shells only, to environment variables. The executable's
 * folder, the shell's age and the shfolder.dll handle are kept in function statics after first
 * use.
 */
#include "stubs/setup/bootstrapper/FolderProperties.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

struct ShellFolderName {
    const wchar_t* name;
    int csidl;
};

// ProgramFiles64Folder is looked up here only when ResolveFixedFolder found no ProgramW6432
// variable, as on 32-bit Windows, where the ordinary program folder is the one wanted.
const ShellFolderName kShellFolders[] = {
    {L"ProgramFilesFolder", CSIDL_PROGRAM_FILES},
    {L"CommonFilesFolder", CSIDL_PROGRAM_FILES_COMMON},
    {L"DesktopFolder", CSIDL_DESKTOPDIRECTORY},
    {L"AllUsersDesktopFolder", CSIDL_COMMON_DESKTOPDIRECTORY},
    {L"AppDataFolder", CSIDL_APPDATA},
    {L"FavoritesFolder", CSIDL_FAVORITES},
    {L"StartMenuFolder", CSIDL_STARTMENU},
    {L"ProgramMenuFolder", CSIDL_PROGRAMS},
    {L"StartupFolder", CSIDL_STARTUP},
    {L"FontsFolder", CSIDL_FONTS},
    {L"LocalAppDataFolder", CSIDL_LOCAL_APPDATA},
    {L"CommonAppDataFolder", CSIDL_COMMON_APPDATA},
    {L"ProgramFiles64Folder", CSIDL_PROGRAM_FILES},
    {L"ProgramFiles", CSIDL_PROGRAM_FILES},
};

RcString WithBackslash(RcString path) {
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    return path;
}

// The answers of the system calls below fit MAX_PATH; longer folders are not
// offered by these APIs.
bool ShellFolderPath(int csidl, RcString& path) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return false;
    path = WithBackslash(buffer);
    return true;
}

const RcString& ExecutableFolder() {
    // Computed once, on the first call; a failure is kept too, as an empty string, which callers
    // must test for.
    static const RcString folder = [] {
        wchar_t buffer[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        // GetModuleFileNameW returns the buffer size when it had to cut the path, so a length of
        // MAX_PATH is a failure, not a path.
        if (length == 0 || length >= MAX_PATH)
            return RcString();
        RcString path(buffer, static_cast<int>(length));
        // Keeps the last backslash: in C:\a\setup.exe it is at index 4, so five characters, C:\a\,
        // remain.
        return path.Left(path.ReverseFind(L'\\') + 1);
    }();
    return folder;
}

using SHGetFolderPathWFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// shfolder.dll serves shells that predate SHGetFolderPathW; it is loaded on
// first need and kept for the rest of the process.
bool ShfolderPath(int csidl, RcString& path) {
    static LibraryHandle library(LoadSystemLibrary(L"shfolder.dll"));
    auto getFolderPath = library.GetFunction<SHGetFolderPathWFn>("SHGetFolderPathW");
    if (!getFolderPath)
        return false;
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
        return false;
    path = WithBackslash(buffer);
    return true;
}

bool LibraryIsVersion5OrLater(const wchar_t* name) {
    LibraryHandle library(LoadSystemLibrary(name));
    auto getVersion = library.GetFunction<DLLGETVERSIONPROC>("DllGetVersion");
    if (!getVersion)
        return false;
    DLLVERSIONINFO info = {};
    // DllGetVersion reads cbSize to learn which structure it was given, so it must be set before
    // the call.
    info.cbSize = sizeof(info);
    return SUCCEEDED(getVersion(&info)) && info.dwMajorVersion >= 5;
}

bool IsModernShell() {
    // Either library at version 5 is enough; shell32.dll is loaded only when shlwapi.dll does not
    // qualify.
    static const bool modern = LibraryIsVersion5OrLater(L"shlwapi.dll") || LibraryIsVersion5OrLater(L"shell32.dll");
    return modern;
}

bool ResolveShellFolder(const RcString& name, int csidl, RcString& path) {
    LPITEMIDLIST items = nullptr;
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
        wchar_t buffer[MAX_PATH] = {};
        const BOOL ok = SHGetPathFromIDListW(items, buffer);
        // The item list belongs to the caller and is freed before the result is tested, so the
        // failure path does not leak it.
        CoTaskMemFree(items);
        // The shell knew the folder but it has no file system path, so the fallbacks below are not
        // tried.
        if (!ok)
            return false;
        path = WithBackslash(buffer);
        return true;
    }
    if (ShfolderPath(csidl, path))
        return true;
    // On a modern shell the failure is final. Only older ones go on to the environment, which
    // covers just the program files and application data names.
    if (IsModernShell())
        return false;

    const wchar_t* variable = nullptr;
    if (name == L"ProgramFilesFolder" || name == L"ProgramFiles")
        variable = L"PROGRAMFILES";
    else if (name == L"AppDataFolder")
        variable = L"APPDATA";
    RcString value;
    if (!variable || !FileUtil::GetEnvVar(variable, value))
        return false;
    path = WithBackslash(value);
    return true;
}

bool ResolveFixedFolder(const RcString& name, bool use64Bit, RcString& path) {
    if (name == L"ProgramFiles64Folder") {
        RcString value;
        if (!FileUtil::GetEnvVar(L"ProgramW6432", value))
            return false;
        path = value + L"\\";
        return true;
    }
    if (name == L"SystemFolder")
        return ShellFolderPath(use64Bit ? CSIDL_SYSTEM : CSIDL_SYSTEMX86, path);

    wchar_t buffer[MAX_PATH] = {};
    if (name == L"System32Folder" || name == L"WindowsFolder" || name == L"WindowsVolume") {
        // Both calls return the needed size instead of the written length when the buffer is too
        // small, hence the upper bound in the test below.
        const UINT length = name == L"System32Folder" ? GetSystemDirectoryW(buffer, MAX_PATH)
                                                       : GetWindowsDirectoryW(buffer, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return false;
        // The volume is the first three characters of the Windows folder: C:\Windows gives C:\. It
        // already ends in a backslash.
        path = name == L"WindowsVolume" ? RcString(buffer, length < 3 ? static_cast<int>(length) : 3)
                                        : WithBackslash(buffer);
        return true;
    }
    if (name == L"TempFolder") {
        const DWORD length = GetTempPathW(MAX_PATH, buffer);
        if (length == 0 || length >= MAX_PATH)
            return false;
        path = WithBackslash(buffer);
        return true;
    }
    if (name == L"SETUPEXEDIR") {
        if (ExecutableFolder().IsEmpty())
            return false;
        path = ExecutableFolder();
        return true;
    }
    return false;
}

}  // namespace

// name is both input and result, so the path is built in a separate variable and a failed lookup
// leaves the caller's text intact.
bool ResolveFolderProperty(RcString& name, bool use64Bit) {
    RcString path;
    bool resolved = ResolveFixedFolder(name, use64Bit, path);
    for (size_t i = 0; !resolved && i < ARRAYSIZE(kShellFolders); ++i) {
        if (name == kShellFolders[i].name) {
            resolved = ResolveShellFolder(name, kShellFolders[i].csidl, path);
            // A matching name ends the search even if its folder could not be found.
            break;
        }
    }
    if (resolved)
        name = path;
    return resolved;
}
