/*
 * Wraps msi.dll calls that fill caller buffers and returns their results as strings. Version and
 * formatted texts are fetched in two calls, the first asking for the length; record fields try a
 * shared buffer first and grow it when needed. Failures become 0 or empty text.
 */
#include "stubs/setup/eventsystem/MsiWrappers.h"
#include "platform/core/PathUtil.h"
#include <msiquery.h>

int MsiVersionTextToNumber(const std::wstring& version) {
    int value = 0;
    // Looks at three characters, not three digits: "4.5.6001" yields 4 and 5, so 45, and 450 on
    // return.
    for (size_t i = 0; i < version.size() && i < 3; ++i) {
        wchar_t ch = version[i];
        if (ch >= L'0' && ch <= L'9')
            value = value * 10 + (ch - L'0');
    }
    return value * 10;
}

int GetMsiDllVersion() {
    wchar_t folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 0;
    std::wstring path = PathUtil::AddLongPathPrefix(std::wstring(folder) + L"\\msi.dll");
    DWORD size = 0;
    if (MsiGetFileVersionW(path.c_str(), nullptr, &size, nullptr, nullptr) != ERROR_SUCCESS &&
        size == 0)
        return 0;
    // The reported size leaves out the terminating null, hence one more character here and the
    // resize to the returned length below.
    std::wstring version(size + 1, L'\0');
    DWORD capacity = size + 1;
    if (MsiGetFileVersionW(path.c_str(), &version[0], &capacity, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    version.resize(capacity);
    return MsiVersionTextToNumber(version);
}

uint32_t GetRecordFields(MSIHANDLE record, std::vector<std::wstring>& fields) {
    fields.clear();
    UINT count = MsiRecordGetFieldCount(record);
    if (record == 0 || count == static_cast<UINT>(-1))
        return 0;
    std::wstring buffer(50, L'\0');
    // Field 0 comes on top of the count, so fields gets count + 1 entries. An unreadable field is
    // stored as empty text to keep index and field number equal.
    for (UINT i = 0; i <= count; ++i) {
        DWORD length = static_cast<DWORD>(buffer.size());
        UINT result = MsiRecordGetStringW(record, i, &buffer[0], &length);
        if (result == ERROR_MORE_DATA) {
            // The larger buffer is kept for the fields that follow.
            buffer.assign(length + 1, L'\0');
            length = static_cast<DWORD>(buffer.size());
            result = MsiRecordGetStringW(record, i, &buffer[0], &length);
        }
        fields.push_back(result == ERROR_SUCCESS ? buffer.substr(0, length) : std::wstring());
    }
    return count;
}

std::wstring FormatRecordText(MSIHANDLE record, MSIHANDLE session) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = MsiFormatRecordW(session, record, empty, &length);
    if (result != ERROR_MORE_DATA && result != ERROR_SUCCESS)
        return std::wstring();
    if (length == 0)
        return std::wstring();
    std::wstring text(length + 1, L'\0');
    DWORD capacity = length + 1;
    if (MsiFormatRecordW(session, record, &text[0], &capacity) != ERROR_SUCCESS)
        return std::wstring();
    text.resize(capacity);
    return text;
}
