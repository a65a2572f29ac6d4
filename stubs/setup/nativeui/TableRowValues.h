#pragma once
// Reading the cells that MsiDbSupport::ReadTable hands to a row visitor.
#include <string>
#include <vector>

// The cell at index, or an empty text when the row is shorter.
const std::wstring& RowCell(const std::vector<std::wstring>& row, size_t index);

// The text read as a decimal integer in the manner of the C run time: leading
// white space, then one optional sign, then digits up to the first other
// character. Empty or non-numeric text gives 0; overflow wraps (32-bit).
int ParseTableInteger(const std::wstring& text);
