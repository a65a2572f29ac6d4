#include "stubs/setup/eventsystem/MsiTableRow.h"

const wchar_t kBinaryDataText[] = L"{Binary Data}";

const std::wstring& MsiTableRow::GetValue(const std::wstring& column) const {
    // A function-local static: its first construction is thread-safe.
    static const std::wstring empty;
    auto found = values_.find(column);
    return found == values_.end() ? empty : found->second;
}
