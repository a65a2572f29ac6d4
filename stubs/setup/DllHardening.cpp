/*
 * Looks up three search-control functions of kernel32 at run time, applies those it finds, and
 * then loads a fixed list of system libraries. The lookup happens once and its result is shared
 * through a static. The search settings come first, so the preloading already runs under them.
 */
#include "stubs/setup/DllHardening.h"
#include "platform/core/SystemLibrary.h"
#include <windows.h>
#include <mutex>

namespace {

// The closing null ends the loop in HardenDllSearch and tells users of GetPreloadLibraryNames
// where to stop, so a new name has to go before it.
const wchar_t* const kPreloadLibraries[] = {
    L"psapi.dll",    L"WindowsCodecs.dll", L"bcrypt.dll",   L"msi.dll",      L"USP10.dll",
    L"msls31.dll",   L"version.dll",       L"mpr.dll",      L"uxtheme.dll",  L"profapi.dll",
    L"gdiplus.dll",  L"userenv.dll",       L"dwmapi.dll",   L"davhlpr.dll",  L"ole32.dll",
    L"oleaut32.dll", L"comctl32.dll",      L"shell32.dll",  L"advapi32.dll", L"gdi32.dll",
    L"user32.dll",   L"comdlg32.dll",      L"msimg32.dll",  L"dbghelp.dll",  L"wininet.dll",
    L"urlmon.dll",   L"cabinet.dll",       L"kernel32.dll", L"propsys.dll",  L"rsaenh.dll",
    L"apphelp.dll",  L"msasn1.dll",        L"crypt32.dll",  L"wintrust.dll", L"shlwapi.dll",
    L"lpk.dll",      L"setupapi.dll",      L"msihnd.dll",   L"shcore.dll",   L"cryptsp.dll",
    L"secur32.dll",  nullptr,
};

struct SearchFunctions {
    BOOL(WINAPI* setSearchPathMode)(DWORD) = nullptr;
    BOOL(WINAPI* setDllDirectory)(LPCWSTR) = nullptr;
    BOOL(WINAPI* setDefaultDllDirectories)(DWORD) = nullptr;
};

// Fetching the functions by name lets the program start on a Windows whose kernel32 lacks one of
// them, where a static import would fail at load. A pointer that is not found stays null, so it
// must be tested before a call.
const SearchFunctions& GetSearchFunctions() {
    static SearchFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        HMODULE kernel32 = GetModuleHandleW(L"kernel32");
        if (!kernel32)
            return;
        functions.setSearchPathMode =
            reinterpret_cast<BOOL(WINAPI*)(DWORD)>(reinterpret_cast<void*>(GetProcAddress(kernel32, "SetSearchPathMode")));
        functions.setDllDirectory =
            reinterpret_cast<BOOL(WINAPI*)(LPCWSTR)>(reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDllDirectoryW")));
        functions.setDefaultDllDirectories = reinterpret_cast<BOOL(WINAPI*)(DWORD)>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    });
    return functions;
}

}  // namespace

const wchar_t* const* GetPreloadLibraryNames() { return kPreloadLibraries; }

void HardenDllSearch() {
    const SearchFunctions& f = GetSearchFunctions();
    if (f.setSearchPathMode)
        f.setSearchPathMode(0x8001);  // BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | PERMANENT
    if (f.setDllDirectory)
        f.setDllDirectory(L"");
    // This sets the default for later loads that pass no search flags of their own, so it has to
    // precede the loop.
    if (f.setDefaultDllDirectories)
        f.setDefaultDllDirectories(0x800);  // LOAD_LIBRARY_SEARCH_SYSTEM32
    // The modules stay loaded for the life of the process.
    for (const wchar_t* const* name = kPreloadLibraries; *name; ++name)
        LoadSystemLibrary(*name);
}
