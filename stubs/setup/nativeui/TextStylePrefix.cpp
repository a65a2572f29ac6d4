/*
 * Splits a control's formatted text into style name, numbers and display text, or takes it as an
 * image name. Parse clears those results first, so a false return leaves them empty, while
 * IsParsed is true after any call; the second text is set separately and survives a parse.
 */
#include "stubs/setup/nativeui/TextStylePrefix.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"
#include "stubs/setup/nativeui/SplitStylePrefix.h"
#include <climits>

namespace {

// True with the value when the text is only decimal digits (none gives 0);
// values past INT32_MAX stay at INT32_MAX.
bool ReadDigits(const std::wstring& text, int32_t& value) {
    int64_t total = 0;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return false;
        total = total * 10 + (ch - L'0');
        // Capping after each digit keeps the next sum at or below INT32_MAX * 10 + 9, so the
        // 64-bit total cannot overflow however long the text is.
        if (total > INT32_MAX) total = INT32_MAX;
    }
    value = static_cast<int32_t>(total);
    return true;
}

}  // namespace

bool TextStylePrefix::Parse(const std::wstring& text, MsiDbSupport* dbSupport, bool isImage, bool hasText) {
    parsed_ = true;
    displayText_.clear();
    styleName_.clear();
    imageName_.clear();
    numbers_.clear();
    if (text.empty() || !dbSupport) return false;
    const std::wstring formatted = dbSupport->FormatText(text);
    if (formatted.empty()) return false;

    if (isImage) {
        if (IsInstallerIdentifier(formatted)) imageName_ = formatted;
        return true;
    }
    std::wstring rest;
    if (hasText && SplitStylePrefix(formatted, styleName_, rest)) {
        if (styleName_.empty()) rest = formatted;
        while (!rest.empty() && rest[0] == L'{') {
            // If rest is "{12}{}Hi", the first pass finds close at 3 and stores 12, the second
            // stores 0 for the empty group, and "Hi" remains.
            const size_t close = rest.find(L'}');
            int32_t number = 0;
            // A "{" that never closes ends the parse like any other bad group.
            if (close == std::wstring::npos || !ReadDigits(rest.substr(1, close - 1), number)) {
                rest.clear();
                break;
            }
            numbers_.push_back(number);
            rest.erase(0, close + 1);
        }
        displayText_ = rest;
        return true;
    }
    displayText_ = formatted;
    return true;
}
