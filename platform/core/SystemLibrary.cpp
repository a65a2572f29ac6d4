#include "platform/core/SystemLibrary.h"
#include <string>

HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[261];
    UINT len = GetSystemDirectoryW(folder, 261);
    if (len == 0 || len > 260)
        return nullptr;
    std::wstring path(folder, len);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}
