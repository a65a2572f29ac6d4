/*
 * Compares the Property tables of two installer databases and writes the difference as a transform
 * storage. Both databases are read whole into memory first, each as ordered rows plus a lookup
 * map. The comparison then fills the table stream and a new string pool together, since the stream
 * holds pool references instead of texts. The pool is serialised after the comparison, so that it
 * covers the strings the stream refers to. The summary is built from the same facts, and a failure
 * while writing the storage ends with the output path deleted.
 */
#include "stubs/setup/eventsystem/TransformWriter.h"

#include <msi.h>
#include <msiquery.h>
#include <objbase.h>
#include <wrl/client.h>
#include <map>
#include <utility>
#include <vector>

#include "stubs/setup/eventsystem/CompoundFileWriter.h"
#include "stubs/setup/eventsystem/MsiStreamName.h"
#include "stubs/setup/eventsystem/MsiStringPool.h"
#include "stubs/setup/eventsystem/MsiHandleSlot.h"
#include "stubs/setup/eventsystem/TransformSummary.h"

const CLSID kMsiTransformClassId = {0x000C1082, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Row masks of a transform's table stream: the low bit marks a full row whose
// column count is in the high byte; otherwise each bit is a non-key column
// that follows the keys. No bit: the row is deleted.
constexpr uint16_t kInsertRowMask = 0x0201;
// Bit 1 is the second column, `Value`, while the 0x02 in the high byte of kInsertRowMask is the
// column count. Both masks hold only for a table of one key and one value column.
constexpr uint16_t kUpdateValueMask = 0x0002;
constexpr uint16_t kDeleteRowMask = 0x0000;

using PropertyRows = std::vector<std::pair<std::wstring, std::wstring>>;

// `rows` keeps the fetch order and `values` holds the same pairs by name. They must be filled
// together, because PropertyStream walks the rows of one side against the map of the other.
struct DatabaseFacts {
    PropertyRows rows;
    std::map<std::wstring, std::wstring> values;
    std::wstring platformTemplate;
    int32_t pageCount = 200;
};

// The zero-length buffer makes the first call report the text's length without its terminator. A
// text of 5 characters then gets a buffer of 6 and is cut back to 5. An empty field and a failed
// read both give an empty text.
std::wstring RecordText(MSIHANDLE record, UINT field) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (MsiRecordGetStringW(record, field, empty, &size) != ERROR_MORE_DATA)
        return std::wstring();
    std::wstring text(size + 1, L'\0');
    ++size;
    if (MsiRecordGetStringW(record, field, &text[0], &size) != ERROR_SUCCESS)
        return std::wstring();
    text.resize(size);
    return text;
}

// Only a summary that cannot be opened is an error. A missing template leaves its text empty, and
// a page count that is absent or not VT_I4 leaves the default of 200.
UINT ReadSummary(MSIHANDLE database, DatabaseFacts& facts) {
    ScopedMsiHandle summary;
    UINT r = MsiGetSummaryInformationW(database, nullptr, 0, HandleSlot(summary));
    if (r != ERROR_SUCCESS)
        return r;
    UINT type = 0;
    INT number = 0;
    FILETIME time = {};
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (MsiSummaryInfoGetPropertyW(summary.Get(), PIDSI_TEMPLATE, &type, &number, &time, empty, &size) ==
            ERROR_MORE_DATA) {
        std::wstring text(size + 1, L'\0');
        ++size;
        if (MsiSummaryInfoGetPropertyW(summary.Get(), PIDSI_TEMPLATE, &type, &number, &time, &text[0], &size) ==
                ERROR_SUCCESS) {
            text.resize(size);
            facts.platformTemplate = text;
        }
    }
    if (MsiSummaryInfoGetPropertyW(summary.Get(), PIDSI_PAGECOUNT, &type, &number, &time, nullptr, nullptr) ==
            ERROR_SUCCESS && type == VT_I4)
        facts.pageCount = number;
    return ERROR_SUCCESS;
}

// On an error the facts may be partly filled; Write uses them only when both databases were read
// successfully.
UINT ReadDatabase(const std::wstring& path, DatabaseFacts& facts) {
    ScopedMsiHandle database;
    UINT r = MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_READONLY, HandleSlot(database));
    if (r != ERROR_SUCCESS)
        return r;
    ScopedMsiHandle view;
    r = MsiDatabaseOpenViewW(database.Get(), L"SELECT `Property`, `Value` FROM `Property`", HandleSlot(view));
    if (r == ERROR_SUCCESS)
        r = MsiViewExecute(view.Get(), 0);
    if (r != ERROR_SUCCESS)
        return r;
    for (;;) {
        ScopedMsiHandle record;
        r = MsiViewFetch(view.Get(), HandleSlot(record));
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        if (r != ERROR_SUCCESS)
            return r;
        std::wstring name = RecordText(record.Get(), 1);
        std::wstring value = RecordText(record.Get(), 2);
        // The map gets its copy first, because the next statement moves both strings away.
        facts.values[name] = value;
        facts.rows.emplace_back(std::move(name), std::move(value));
    }
    return ReadSummary(database.Get(), facts);
}

std::wstring ValueOf(const DatabaseFacts& facts, const wchar_t* name) {
    auto found = facts.values.find(name);
    return found == facts.values.end() ? std::wstring() : found->second;
}

// Low byte first: 0x0201 goes out as 01 02.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The Property stream: changed and deleted rows in the reference's order,
// then the new rows in the target's.
std::vector<uint8_t> PropertyStream(const DatabaseFacts& reference, const DatabaseFacts& target,
                                    MsiStringPool& pool) {
    // With A=1, B=2 in the reference and A=1, B=3, C=4 in the target, A writes nothing, B writes
    // 0x0002 with references to "B" and "3", and C writes 0x0201 with references to "C" and "4".
    std::vector<uint8_t> out;
    for (const auto& row : reference.rows) {
        auto found = target.values.find(row.first);
        if (found == target.values.end()) {
            Put16(out, kDeleteRowMask);
            pool.AppendReference(out, pool.Add(row.first));
        } else if (found->second != row.second) {
            Put16(out, kUpdateValueMask);
            pool.AppendReference(out, pool.Add(row.first));
            pool.AppendReference(out, pool.Add(found->second));
        }
    }
    // Names the reference also has were settled by the first pass, as changed or as equal.
    for (const auto& row : target.rows) {
        if (reference.values.count(row.first))
            continue;
        Put16(out, kInsertRowMask);
        pool.AppendReference(out, pool.Add(row.first));
        pool.AppendReference(out, pool.Add(row.second));
    }
    return out;
}

// The pool is serialised before the file is created, so a pool that cannot be stored fails before
// anything is written.
HRESULT WriteStorage(const std::wstring& path, const std::vector<uint8_t>& properties, const MsiStringPool& pool,
                     const TransformSummary& summary) {
    std::vector<uint8_t> poolBytes;
    std::vector<uint8_t> dataBytes;
    if (!pool.Serialize(poolBytes, dataBytes))
        return E_INVALIDARG;
    CompoundFileWriter writer;
    HRESULT hr = writer.Create(path, kMsiTransformClassId);
    if (SUCCEEDED(hr))
        hr = writer.WriteStream(EncodeMsiStreamName(L"_StringPool", true), poolBytes);
    if (SUCCEEDED(hr))
        hr = writer.WriteStream(EncodeMsiStreamName(L"_StringData", true), dataBytes);
    // Equal tables leave no rows to store, so the stream is omitted; the pool and the summary are
    // still written.
    if (SUCCEEDED(hr) && !properties.empty())
        hr = writer.WriteStream(EncodeMsiStreamName(L"Property", true), properties);
    if (SUCCEEDED(hr))
        hr = writer.WriteStream(kSummaryStreamName, summary.Serialize());
    if (SUCCEEDED(hr))
        hr = writer.Commit();
    return hr;
}

}  // namespace

// Goes to the raw storage instead of the installer's database functions, as the code page sits in
// the first four bytes of the string pool stream.
bool ReadDatabaseCodePage(const std::wstring& path, UINT& codePage) {
    Microsoft::WRL::ComPtr<IStorage> storage;
    if (FAILED(StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE | STGM_DIRECT, nullptr, 0,
                              storage.GetAddressOf())))
        return false;
    Microsoft::WRL::ComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(EncodeMsiStreamName(L"_StringPool", true).c_str(), nullptr,
                                   STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.GetAddressOf())))
        return false;
    // The bytes are little-endian: E4 04 00 00 gives 0xE4 + 0x0400 = 1252. The top bit of the
    // fourth byte is a flag and is masked out of the number.
    uint8_t header[4] = {};
    ULONG read = 0;
    if (FAILED(stream->Read(header, sizeof(header), &read)))
        return false;
    // An empty pool belongs to a database without strings: neutral.
    const uint32_t value = read == sizeof(header)
                               ? header[0] | (header[1] << 8) | (header[2] << 16) | ((header[3] & 0x7F) << 24)
                               : 0;
    codePage = value;
    return true;
}

UINT TransformWriter::Write(const std::wstring& referencePath, const std::wstring& targetPath,
                            const std::wstring& transformPath, uint16_t errorConditions, uint16_t validation) {
    DatabaseFacts reference;
    DatabaseFacts target;
    UINT r = ReadDatabase(referencePath, reference);
    if (r == ERROR_SUCCESS)
        r = ReadDatabase(targetPath, target);
    if (r != ERROR_SUCCESS)
        return r;
    UINT codePage = 0;
    if (!ReadDatabaseCodePage(targetPath, codePage))
        return ERROR_OPEN_FAILED;

    // The new pool and the summary both take the target's code page, since the pool carries the
    // target's new values.
    MsiStringPool pool(codePage);
    const std::vector<uint8_t> properties = PropertyStream(reference, target, pool);

    TransformSummary summary;
    summary.codePage = codePage;
    summary.referenceTemplate = reference.platformTemplate;
    summary.targetTemplate = target.platformTemplate;
    // For example "{A}1.0;{B}2.0;{U}". A property missing from its table adds nothing, but both
    // semicolons stay.
    summary.revision = ValueOf(reference, L"ProductCode") + ValueOf(reference, L"ProductVersion") + L";" +
                       ValueOf(target, L"ProductCode") + ValueOf(target, L"ProductVersion") + L";" +
                       ValueOf(target, L"UpgradeCode");
    summary.pageCount = target.pageCount;
    summary.errorConditions = errorConditions;
    summary.validation = validation;

    if (FAILED(WriteStorage(transformPath, properties, pool, summary))) {
        DeleteFileW(transformPath.c_str());
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}
