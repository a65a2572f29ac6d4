#pragma once
// One row of the TextStyle table.
#include <cstdint>
#include <string>

struct TextStyleEntry {
    std::wstring TextStyle;
    std::wstring FaceName;
    // Character height in points.
    int32_t Size = 0;
    // A COLORREF; an empty cell reads as 0 (black).
    int32_t Color = 0;
    // 1 bold, 2 italic, 4 underline, 8 strike-out.
    int32_t StyleBits = 0;
};
