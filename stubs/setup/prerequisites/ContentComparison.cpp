/*
 * Evaluates an operator letter plus reference against a text, using ordinal wide-string searches
 * that keep case. The numeric operators first require digits on both sides, then compare the
 * strings without converting them to integers.
 */
#include "stubs/setup/prerequisites/ContentComparison.h"

#include <algorithm>
#include <string>

namespace {

bool IsDigits(const std::wstring& text) {
    if (text.empty()) return false;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return false;
    }
    return true;
}

// Compares two digit strings as numbers of any length: no "%u" overflow.
int CompareDigits(const std::wstring& a, const std::wstring& b) {
    // An all-zero string gives npos, which min turns into the full size, so "000" keeps no digits
    // and equals "0".
    const size_t aStart = std::min(a.find_first_not_of(L'0'), a.size());
    const size_t bStart = std::min(b.find_first_not_of(L'0'), b.size());
    const size_t aLength = a.size() - aStart;
    const size_t bLength = b.size() - bStart;
    // With leading zeros gone, the longer number is the greater: "0100" against "99" is 3 digits
    // against 2, so 1.
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    return a.compare(aStart, aLength, b, bStart, bLength);
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool CompareContent(const RcString& valueText, const RcString& refContent) {
    if (refContent.IsEmpty()) return false;
    const std::wstring& value = valueText.Std();
    const std::wstring reference = refContent.Std().substr(1);
    switch (refContent[0]) {
    case L'C':
        return value.find(reference) != std::wstring::npos;
    case L'D':
        return value != reference;
    case L'E':
        return EndsWith(value, reference);
    case L'G':
        return IsDigits(value) && IsDigits(reference) && CompareDigits(value, reference) > 0;
    case L'L':
        return IsDigits(value) && IsDigits(reference) && CompareDigits(value, reference) < 0;
    case L'M':
        return value == reference;
    case L'S':
        // compare clips the range to the value's length, so a value shorter than the reference
        // simply differs.
        return value.compare(0, reference.size(), reference) == 0;
    case L'X':
        return reference.empty() || value.find(reference) == std::wstring::npos;
    default:
        return false;
    }
}
