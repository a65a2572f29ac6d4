#pragma once
// One row read by MsiTableReader: column name to text. Integers are signed
// decimal text, a null integer the empty text, a stream "{Binary Data}".
#include <map>
#include <string>

class MsiTableRow {
public:
    // The column's text, or a shared empty text when the row has no such column.
    const std::wstring& GetValue(const std::wstring& column) const;
    bool HasColumn(const std::wstring& column) const { return values_.count(column) != 0; }
    void SetValue(const std::wstring& column, std::wstring value) { values_[column] = std::move(value); }
    size_t GetColumnCount() const { return values_.size(); }
    const std::map<std::wstring, std::wstring>& GetValues() const { return values_; }

private:
    std::map<std::wstring, std::wstring> values_;
};

// The text a stream column holds in a row.
extern const wchar_t kBinaryDataText[];  // "{Binary Data}"
