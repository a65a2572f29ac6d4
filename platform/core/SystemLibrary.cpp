#include "platform/core/SystemLibrary.h"
#include <string>

namespace {
const DWORD kSearchDllLoadDir = 0x00000100;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR
const DWORD kSearchSystem32 = 0x00000800;    // LOAD_LIBRARY_SEARCH_SYSTEM32
}  // namespace

HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[261];
    UINT len = GetSystemDirectoryW(folder, 261);
    if (len == 0 || len > 260)
        return nullptr;
    std::wstring path(folder, len);
    path += L'\\';
    path += name;
    // The library's own imports are looked up in System32 too, never beside
    // the executable (a planted copy of a dependency would load otherwise).
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, kSearchDllLoadDir | kSearchSystem32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}
