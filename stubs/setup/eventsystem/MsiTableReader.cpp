/*
 * Runs one SELECT at a time on an installer database and keeps the result in memory as rows of
 * text. RunQuery clears the previous result, has BuildQuery open and execute the view, then reads
 * the column names and types and fetches the rows. These steps share usable_, which is true after
 * BuildQuery only if the view was executed. Stream columns go to a sink's buffer or file, or into
 * streams_ when there is no sink. A new query discards the rows and streams of the one before.
 */
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/InstallerQueries.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"
#include "platform/core/Printf.h"
#include <algorithm>
#include <cwctype>

namespace {

// The first call offers no room, so any text that is not empty reports ERROR_MORE_DATA and its
// length. For "abc" that is 3, the buffer becomes 4 with the terminator, and the second call sets
// capacity back to 3. Empty, null and unreadable fields all give an empty string.
std::wstring ReadRecordText(MSIHANDLE record, UINT field) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT result = MsiRecordGetStringW(record, field, empty, &length);
    if (result != ERROR_MORE_DATA)
        return std::wstring();
    std::wstring text(length + 1, L'\0');
    DWORD capacity = length + 1;
    if (MsiRecordGetStringW(record, field, &text[0], &capacity) != ERROR_SUCCESS)
        return std::wstring();
    text.resize(capacity);
    return text;
}

// The array must end with a null pointer, which is what stops the loop.
void AppendQuotedList(std::wstring& sql, const wchar_t* const* names) {
    for (size_t i = 0; names[i]; ++i) {
        if (i)
            sql += L",";
        sql += L"`";
        sql += names[i];
        sql += L"`";
    }
}

// Stream files are named after a row of the package: only a plain file name
// may reach the sink's folder.
bool IsPlainFileName(const std::wstring& name) {
    return !name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos &&
           name.find(L"..") == std::wstring::npos;
}

// Record fields count from 1, so parameter 0 goes to field 1. A parameter that is neither integer
// nor text leaves its field null. The caller owns the record; on failure it is closed here and 0
// is returned.
MSIHANDLE MakeParameterRecord(const QueryParameters& parameters) {
    MSIHANDLE record = MsiCreateRecord(static_cast<UINT>(parameters.size()));
    if (!record)
        return 0;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const QueryParameter& p = parameters[i];
        UINT field = static_cast<UINT>(i + 1);
        UINT result = ERROR_SUCCESS;
        if (p.kind == QueryParameter::Integer)
            result = MsiRecordSetInteger(record, field, p.number);
        else if (p.kind == QueryParameter::Text)
            result = MsiRecordSetStringW(record, field, p.text.c_str());
        if (result != ERROR_SUCCESS) {
            MsiCloseHandle(record);
            return 0;
        }
    }
    return record;
}

}  // namespace

MsiTableReader::MsiTableReader(MSIHANDLE handle) {
    // A handle that is not a database reports MSIDBSTATE_ERROR and is then taken for an install
    // session. The database obtained from a session must be closed by this object, while a
    // database passed in stays with the caller.
    if (handle != 0 && MsiGetDatabaseState(handle) == MSIDBSTATE_ERROR) {
        database_ = MsiGetActiveDatabase(handle);
        ownsDatabase_ = database_ != 0;
    } else {
        database_ = handle;
    }
    Reset();
}

MsiTableReader::~MsiTableReader() {
    // The view is closed before the database it was opened on.
    Reset();
    if (ownsDatabase_)
        MsiCloseHandle(database_);
}

void MsiTableReader::Reset() {
    // Each query starts afresh from the database handle, so a failed query does not block the next
    // one.
    usable_ = database_ != 0;
    table_.clear();
    columns_.clear();
    columnTypes_.clear();
    rows_.clear();
    streams_.clear();
    streamErrors_ = 0;
    CloseView();
}

void MsiTableReader::CloseView() {
    if (view_) {
        MsiViewClose(view_);
        MsiCloseHandle(view_);
        view_ = 0;
    }
}

bool MsiTableReader::Query(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                           const wchar_t* where, const QueryParameters& parameters) {
    // The limit of -1 becomes the largest 32-bit value, which no size exceeds.
    return RunQuery(table, columns, order, where, parameters, nullptr, static_cast<uint32_t>(-1));
}

bool MsiTableReader::QueryBinary(BinaryStreamSink* sink, uint32_t sizeLimit, const wchar_t* where,
                                 const QueryParameters& parameters) {
    return RunQuery(L"Binary", nullptr, nullptr, where, parameters, sink, sizeLimit);
}

// An empty name reads the whole table; any other needs a Name column. The name travels as a
// parameter, not as part of the SQL, so quotes in it need no escaping.
bool MsiTableReader::FindByName(const std::wstring& name, const std::wstring& table, BinaryStreamSink* sink) {
    if (name.empty())
        return RunQuery(table, nullptr, nullptr, nullptr, {}, sink, static_cast<uint32_t>(-1));
    return RunQuery(table, nullptr, nullptr, L"`Name` = ?", {name}, sink, static_cast<uint32_t>(-1));
}

std::wstring MsiTableReader::GetErrorText(int code) {
    if (!Query(L"Error", nullptr, nullptr, L"`Error` = ?", {code}))
        return std::wstring();
    // Query is true only when there is at least one row, so back() has an element to return.
    return rows_.back().GetValue(L"Message");
}

bool MsiTableReader::RunQuery(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                              const wchar_t* where, const QueryParameters& parameters, BinaryStreamSink* sink,
                              uint32_t sizeLimit) {
    Reset();
    table_ = table;
    if (!BuildQuery(columns, order, where, parameters))
        return false;
    ReadColumnInfo();
    FetchRows(sink, sizeLimit);
    // False stands for an empty result as well as for a failed query; the caller cannot tell them
    // apart.
    return !rows_.empty();
}

bool MsiTableReader::BuildQuery(const wchar_t* const* columns, const wchar_t* const* order, const wchar_t* where,
                                const QueryParameters& parameters) {
    if (!usable_)
        return false;
    std::wstring sql = L"SELECT ";
    if (columns && columns[0])
        AppendQuotedList(sql, columns);
    else
        sql += L"*";
    sql += L" FROM `" + table_ + L"`";
    if (where && *where) {
        sql += L" WHERE ";
        sql += where;
    }
    if (order && order[0]) {
        sql += L" ORDER BY ";
        AppendQuotedList(sql, order);
    }

    CloseView();
    // From here until the view has been executed, an early return leaves the reader unusable, and
    // the steps that follow do nothing.
    usable_ = false;
    MSIHANDLE view = 0;
    if (MsiDatabaseOpenViewW(database_, sql.c_str(), &view) != ERROR_SUCCESS)
        return false;
    // The view is stored before the parameters are made, so CloseView can release it even if one
    // of the later steps fails.
    view_ = view;
    ScopedMsiHandle parameterRecord;
    if (!parameters.empty()) {
        parameterRecord.Reset(MakeParameterRecord(parameters));
        if (!parameterRecord)
            return false;
    }
    usable_ = MsiViewExecute(view_, parameterRecord.Get()) == ERROR_SUCCESS;
    return usable_;
}

void MsiTableReader::ReadColumnInfo() {
    if (!usable_)
        return;
    MSIHANDLE raw = 0;
    if (MsiViewGetColumnInfo(view_, MSICOLINFO_NAMES, &raw) == ERROR_SUCCESS) {
        ScopedMsiHandle names(raw);
        UINT count = MsiRecordGetFieldCount(names.Get());
        // MsiRecordGetFieldCount returns -1 for an invalid handle; without the second test that
        // would read as about four billion fields.
        for (UINT i = 1; i <= count && count != static_cast<UINT>(-1); ++i)
            columns_.push_back(ReadRecordText(names.Get(), i));
    }
    raw = 0;
    if (MsiViewGetColumnInfo(view_, MSICOLINFO_TYPES, &raw) == ERROR_SUCCESS) {
        ScopedMsiHandle types(raw);
        UINT count = MsiRecordGetFieldCount(types.Get());
        for (UINT i = 1; i <= count && count != static_cast<UINT>(-1); ++i) {
            std::wstring type = ReadRecordText(types.Get(), i);
            // The installer writes the type as a letter and a width, with a capital for columns
            // that may be null. "s72" and "S72" therefore both become 's'.
            columnTypes_.push_back(type.empty() ? L'\0' : static_cast<wchar_t>(towlower(type[0])));
        }
    }
}

void MsiTableReader::FetchRows(BinaryStreamSink* sink, uint32_t sizeLimit) {
    if (!usable_)
        return;
    // If one of the two lists is shorter or could not be read, the surplus columns are skipped, so
    // neither list is read past its end.
    const size_t count = std::min(columns_.size(), columnTypes_.size());
    MSIHANDLE raw = 0;
    while (MsiViewFetch(view_, &raw) == ERROR_SUCCESS) {
        // The record is closed at the end of each pass, before the next row is fetched.
        ScopedMsiHandle record(raw);
        raw = 0;
        MsiTableRow row;
        for (size_t i = 0; i < count; ++i) {
            const std::wstring& name = columns_[i];
            const UINT field = static_cast<UINT>(i + 1);
            switch (columnTypes_[i]) {
            case L'g':
                if (name.empty())
                    break;
                // fall through
            case L's':
            case L'l':
                row.SetValue(name, ReadRecordText(record.Get(), field));
                break;
            case L'i': {
                int value = MsiRecordGetInteger(record.Get(), field);
                // The installer marks a null integer with 0x80000000, hence the unsigned
                // comparison. A null becomes empty text and stays distinct from a stored 0, which
                // becomes "0".
                row.SetValue(name, static_cast<unsigned int>(value) == MSI_NULL_INTEGER ? std::wstring() : WFormat(L"%d", value));
                break;
            }
            case L'v':
                ReadStreamColumn(record.Get(), field, name, row, sink, sizeLimit);
                break;
            default:
                break;  // object columns are left out
            }
        }
        rows_.push_back(std::move(row));
    }
}

// The row gets only a fixed text for a stream column. The bytes go elsewhere, and a stream that
// cannot be delivered does not remove its row.
void MsiTableReader::ReadStreamColumn(MSIHANDLE record, UINT field, const std::wstring& name, MsiTableRow& row,
                                      BinaryStreamSink* sink, uint32_t sizeLimit) {
    row.SetValue(name, kBinaryDataText);
    if (!sink) {
        DWORD size = 0;
        std::vector<uint8_t> bytes;
        // A null buffer asks for the size alone.
        if (MsiRecordReadStream(record, field, nullptr, &size) == ERROR_SUCCESS && size > 0) {
            bytes.resize(size);
            DWORD read = size;
            if (MsiRecordReadStream(record, field, reinterpret_cast<char*>(bytes.data()), &read) != ERROR_SUCCESS)
                read = 0;
            bytes.resize(read);
        }
        // An entry is added even for an empty or unreadable stream, so the entries stay in step
        // with the stream columns in the order they were fetched.
        streams_.push_back(std::move(bytes));
        return;
    }
    const uint32_t size = MsiRecordDataSize(record, field);
    // A stream of exactly sizeLimit bytes is still read. A larger one is passed over without
    // counting as an error.
    if (size > sizeLimit)
        return;
    // The name comes from the row under construction, so the Name column has to stand before the
    // stream column in the result.
    const std::wstring streamName = row.GetValue(L"Name");
    // A buffer from the sink means that the stream is wanted in memory; a null pointer means that
    // it goes to a file.
    if (std::vector<uint8_t>* buffer = sink->GetBuffer(streamName)) {
        buffer->resize(size);
        DWORD read = 0;
        while (read < size) {
            DWORD chunk = size - read;
            // chunk goes in as the room left and comes back as the bytes read. A read of 0 bytes
            // means that the stream ended early, and without that test the loop would not finish.
            if (MsiRecordReadStream(record, field, reinterpret_cast<char*>(buffer->data()) + read, &chunk) !=
                    ERROR_SUCCESS ||
                chunk == 0)
                break;
            read += chunk;
        }
        if (read < size) {
            // A short stream is cut to what was read, so the buffer does not end in zero bytes
            // that were never in the stream; it also counts as an error.
            buffer->resize(read);
            ++streamErrors_;
        }
        return;
    }
    if (!IsPlainFileName(streamName)) {
        ++streamErrors_;
        return;
    }
    std::wstring path = sink->GetFolder() + L"\\" + streamName;
    // The sink is told before the write, so it also knows the path of a file whose writing then
    // fails.
    sink->FileWritten(streamName, path);
    if (!WriteStreamToFile(path, record, field))
        ++streamErrors_;
}
