/*
 * Reads row cells leniently, so short rows and malformed numbers give defaults instead of errors.
 */
#include "stubs/setup/nativeui/TableRowValues.h"
#include <cwctype>

const std::wstring& RowCell(const std::vector<std::wstring>& row, size_t index) {
    // Static, so the returned reference stays valid after the call.
    static const std::wstring kEmpty;
    return index < row.size() ? row[index] : kEmpty;
}

int ParseTableInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Unsigned, so that overflow wraps instead of being undefined.
    unsigned value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10u + static_cast<unsigned>(text[i] - L'0');
    // The sign is applied last: " -12x" collects 12, stops at x and gives -12.
    return static_cast<int>(negative ? 0u - value : value);
}
