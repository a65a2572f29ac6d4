#include "stubs/setup/eventsystem/ActionUnitParser.h"

#include <limits>

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Digits past the 15th are left out: they change the fraction by less than
// 1e-15, and with more a run of nines would round up to 1.
constexpr int kFractionDigitLimit = 15;

}  // namespace

ActionUnitParser::Unit ActionUnitParser::Parse(const std::wstring& text) {
    Unit unit;
    unit.isFraction = IsFraction(text);
    if (unit.isFraction)
        unit.fraction = ReadFraction(text);
    else
        unit.count = ReadInteger(text);
    return unit;
}

bool ActionUnitParser::IsFraction(const std::wstring& text) { return text.find(L'.') != std::wstring::npos; }

int64_t ActionUnitParser::ReadInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulated as a negative number: its range holds INT64_MIN as well.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        const int digit = text[i] - L'0';
        if (value < (lowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (saturated)
        return negative ? lowest : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

double ActionUnitParser::ReadFraction(const std::wstring& text) {
    const size_t dot = text.find(L'.');
    if (dot == std::wstring::npos)
        return 0.0;
    uint64_t digits = 0;
    double scale = 1.0;
    int read = 0;
    for (size_t i = dot + 1; i < text.size() && IsDigit(text[i]) && read < kFractionDigitLimit; ++i, ++read) {
        digits = digits * 10 + static_cast<uint64_t>(text[i] - L'0');
        scale *= 10.0;
    }
    // One division, so ".7" gives exactly the double nearest to 0.7.
    return static_cast<double>(digits) / scale;
}
