/*
 * Checks the identifier form by plain range comparisons, so the locale plays no part.
 */
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"

namespace {

bool IsAsciiLetter(wchar_t ch) { return (ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z'); }

}  // namespace

bool IsInstallerIdentifier(const std::wstring& text) {
    // The empty test must precede text[0]. "_a.1" passes, "1a" and ".a" fail.
    if (text.empty() || !(IsAsciiLetter(text[0]) || text[0] == L'_')) return false;
    for (wchar_t ch : text) {
        if (!(IsAsciiLetter(ch) || (ch >= L'0' && ch <= L'9') || ch == L'_' || ch == L'.')) return false;
    }
    return true;
}
