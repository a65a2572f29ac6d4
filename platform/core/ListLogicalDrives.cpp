#include "platform/core/ListLogicalDrives.h"
#include "platform/core/StringUtil.h"
#include <windows.h>

bool ListLogicalDrives(std::vector<std::wstring>& drives) {
    drives.clear();
    // A drive added between the two calls makes the list longer than the
    // first answer: ask again with the new length.
    DWORD length = GetLogicalDriveStringsW(0, nullptr);
    for (int attempt = 0; attempt < 3 && length > 0; ++attempt) {
        std::vector<wchar_t> buffer(length + 1, L'\0');
        const DWORD written = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (written == 0)
            return false;
        if (written < buffer.size()) {
            StringUtil::SplitMultiString(buffer.data(), written, drives);
            return !drives.empty();
        }
        length = written;
    }
    return false;
}
