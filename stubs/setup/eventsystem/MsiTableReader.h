#pragma once
// Runs one SELECT over one table of an installer database and keeps the rows.
// Values that a WHERE text compares are bound behind "?" markers, never pasted
// into the text; table and column names are written in back quotes. Nothing
// here throws for installer errors: failures give false and no rows.
#include "stubs/setup/eventsystem/BinaryStreamSink.h"
#include "stubs/setup/eventsystem/MsiTableRow.h"
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <string>
#include <vector>

// A value bound to one "?" marker: a text, an integer, or null.
struct QueryParameter {
    enum Kind { Text, Integer, Null };
    QueryParameter(const wchar_t* value) : kind(value ? Text : Null), text(value ? value : L"") {}
    QueryParameter(std::wstring value) : kind(Text), text(std::move(value)) {}
    QueryParameter(int value) : kind(Integer), number(value) {}
    static QueryParameter MakeNull() { return QueryParameter(static_cast<const wchar_t*>(nullptr)); }

    Kind kind;
    std::wstring text;
    int number = 0;
};
using QueryParameters = std::vector<QueryParameter>;

class MsiTableReader {
public:
    // handle: a database, or a session whose active database is used (and
    // closed with the reader). A zero handle gives a reader that reads nothing.
    explicit MsiTableReader(MSIHANDLE handle);
    ~MsiTableReader();
    MsiTableReader(const MsiTableReader&) = delete;
    MsiTableReader& operator=(const MsiTableReader&) = delete;

    // Forgets the last query and closes its view; the reader is usable again.
    void Reset();
    // SELECT columns (null: all) FROM table [WHERE where] [ORDER BY order],
    // the parameters bound to the "?" markers in order. columns and order are
    // null-ended lists of names. Streams are kept in GetStreams(). True when
    // at least one row was read.
    bool Query(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
               const wchar_t* where, const QueryParameters& parameters = QueryParameters());
    // All columns of "Binary". Streams no larger than sizeLimit (-1: no limit)
    // go to the sink: into its buffer, or into a file named after the row's
    // Name in its folder (only a plain file name is accepted). Larger streams
    // are left unread; their rows still hold "{Binary Data}".
    bool QueryBinary(BinaryStreamSink* sink, uint32_t sizeLimit, const wchar_t* where,
                     const QueryParameters& parameters = QueryParameters());
    // All columns of table where `Name` equals name (every row for an empty
    // name), streams delivered to the sink (null: kept in GetStreams()).
    bool FindByName(const std::wstring& name, const std::wstring& table, BinaryStreamSink* sink);
    // The Message of the Error row with that number; empty when none.
    std::wstring GetErrorText(int code);

    bool IsUsable() const { return usable_; }
    const std::wstring& GetTable() const { return table_; }
    const std::vector<std::wstring>& GetColumns() const { return columns_; }
    // The lower-cased first letter of each column's type ('s', 'l', 'i', 'v', 'g' ...).
    const std::vector<wchar_t>& GetColumnTypes() const { return columnTypes_; }
    const std::vector<MsiTableRow>& GetRows() const { return rows_; }
    // Streams read without a sink, in reading order.
    const std::vector<std::vector<uint8_t>>& GetStreams() const { return streams_; }
    // Streams of the last query that a sink should have received but did not:
    // a name that is not a plain file name, a file that could not be written,
    // or a stream that could not be read completely.
    size_t GetStreamErrorCount() const { return streamErrors_; }

private:
    bool RunQuery(const std::wstring& table, const wchar_t* const* columns, const wchar_t* const* order,
                  const wchar_t* where, const QueryParameters& parameters, BinaryStreamSink* sink,
                  uint32_t sizeLimit);
    bool BuildQuery(const wchar_t* const* columns, const wchar_t* const* order, const wchar_t* where,
                    const QueryParameters& parameters);
    void ReadColumnInfo();
    void FetchRows(BinaryStreamSink* sink, uint32_t sizeLimit);
    void ReadStreamColumn(MSIHANDLE record, UINT field, const std::wstring& name, MsiTableRow& row,
                          BinaryStreamSink* sink, uint32_t sizeLimit);
    void CloseView();

    std::wstring table_;
    std::vector<std::wstring> columns_;
    std::vector<wchar_t> columnTypes_;
    std::vector<MsiTableRow> rows_;
    std::vector<std::vector<uint8_t>> streams_;
    MSIHANDLE database_ = 0;
    bool ownsDatabase_ = false;
    MSIHANDLE view_ = 0;
    bool usable_ = false;
    size_t streamErrors_ = 0;
};
