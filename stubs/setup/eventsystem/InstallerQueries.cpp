/*
 * Wraps single Windows Installer calls so that callers get plain strings, a result code or a bool.
 * The string readers ask for the length with a zero-sized buffer, then read into one of the right
 * size. Table lookups go through MsiTableReader, and ExtractStreamToFile fetches a record and
 * leaves the copying to WriteStreamToFile. No state is kept between calls.
 */
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include <vector>

namespace {
constexpr DWORD kStreamChunk = 51200;
}

std::wstring GetInstallerProperty(MSIHANDLE session, const std::wstring& name) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = MsiGetPropertyW(session, name.c_str(), empty, &length);
    // Any other answer to a zero-sized buffer means there is no text to fetch, so success and
    // failure both end in an empty string here.
    if (result != ERROR_MORE_DATA)
        return std::wstring();
    // The reported length leaves out the terminator, so both the string and the capacity need one
    // more character.
    std::wstring value(length + 1, L'\0');
    DWORD capacity = length + 1;
    if (MsiGetPropertyW(session, name.c_str(), &value[0], &capacity) != ERROR_SUCCESS)
        return std::wstring();
    // On success capacity holds the length without the terminator; the resize drops the extra
    // character.
    value.resize(capacity);
    return value;
}

std::wstring FormatInstallerText(const std::wstring& text, MSIHANDLE session) {
    if (text.empty())
        return std::wstring();
    // Field 0 of a record is its format template, so the text goes there; field 1 stays unset.
    ScopedMsiHandle record(MsiCreateRecord(1));
    if (!record || MsiRecordSetStringW(record.Get(), 0, text.c_str()) != ERROR_SUCCESS)
        return std::wstring();
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = MsiFormatRecordW(session, record.Get(), empty, &length);
    if (result != ERROR_MORE_DATA)
        return std::wstring();
    std::wstring formatted(length + 1, L'\0');
    DWORD capacity = length + 1;
    if (MsiFormatRecordW(session, record.Get(), &formatted[0], &capacity) != ERROR_SUCCESS)
        return std::wstring();
    formatted.resize(capacity);
    return formatted;
}

std::wstring GetTableValue(MSIHANDLE handle, const std::wstring& keyColumn, const std::wstring& table,
                           const std::wstring& column, const std::wstring& key) {
    MsiTableReader reader(handle);
    std::wstring where = L"`" + keyColumn + L"` = ?";
    if (!reader.Query(table, nullptr, nullptr, where.c_str(), {key}))
        return std::wstring();
    // back() needs at least one row, so this relies on Query returning false when nothing matches.
    return reader.GetRows().back().GetValue(column);
}

HRESULT GetRecordString(MSIHANDLE record, std::wstring& text) {
    if (record == 0)
        return E_INVALIDARG;
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = MsiRecordGetStringW(record, 1, empty, &length);
    if (result == ERROR_MORE_DATA) {
        std::wstring value(length + 1, L'\0');
        DWORD capacity = length + 1;
        result = MsiRecordGetStringW(record, 1, &value[0], &capacity);
        // msi.dll asks for more room even for an empty field (the terminator):
        // an empty field leaves the output as it was.
        if (result == ERROR_SUCCESS && capacity > 0) {
            value.resize(capacity);
            text = value;
        }
    }
    // The Win32 code goes into the low 16 bits: 6 (invalid handle) becomes 0x80070006.
    return result == ERROR_SUCCESS ? S_OK : static_cast<HRESULT>(0x80070000u | (result & 0xFFFFu));
}

bool ExtractStreamToFile(MSIHANDLE database, const std::wstring& query, const std::wstring& path) {
    ScopedMsiHandle view;
    MSIHANDLE raw = 0;
    if (MsiDatabaseOpenViewW(database, query.c_str(), &raw) != ERROR_SUCCESS)
        return false;
    view.Reset(raw);
    if (MsiViewExecute(view.Get(), 0) != ERROR_SUCCESS)
        return false;
    // Cleared so that the record holder below cannot take over the view's handle, which view
    // already owns.
    raw = 0;
    if (MsiViewFetch(view.Get(), &raw) != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle record(raw);
    bool written = WriteStreamToFile(path, record.Get(), 1);
    MsiViewClose(view.Get());
    return written;
}

bool WriteStreamToFile(const std::wstring& path, MSIHANDLE record, UINT field) {
    std::wstring target = PathUtil::AddLongPathPrefix(path, 260);
    ScopedHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    // The size announced by the record is what the bytes written are checked against at the end.
    const UINT size = MsiRecordDataSize(record, field);
    std::vector<char> buffer(kStreamChunk, 0);
    uint64_t total = 0;
    bool readFailed = false;
    // The stream advances with each read, and a read of 0 bytes marks its end. A stream of 120000
    // bytes is read as 51200, 51200, 17600 and 0, and the last leaves written at 0, which stops
    // the loop.
    for (;;) {
        DWORD count = kStreamChunk;
        if (MsiRecordReadStream(record, field, buffer.data(), &count) != ERROR_SUCCESS) {
            readFailed = true;
            break;
        }
        DWORD written = 0;
        // A failed write looks like the end of the stream here; the short total then turns the
        // result into false.
        if (count > 0 && !WriteFile(file.Get(), buffer.data(), count, &written, nullptr))
            written = 0;
        total += written;
        if (written == 0)
            break;
    }
    file.Close();
    return !readFailed && total == size;
}
