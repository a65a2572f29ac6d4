/*
 * Separates a leading style tag from a control text; a true result only means an opening brace was
 * seen, not that a style was found.
 */
#include "stubs/setup/nativeui/SplitStylePrefix.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"

bool SplitStylePrefix(const std::wstring& text, std::wstring& style, std::wstring& rest) {
    if (text.empty() || text[0] != L'{') return false;
    if (text.size() < 2 || (text[1] != L'\\' && text[1] != L'&')) return true;
    const size_t close = text.find(L'}');
    if (close == std::wstring::npos) return true;
    // For "{\Bold}Hello" close is 6, giving the name "Bold" and the rest "Hello".
    const std::wstring name = text.substr(2, close - 2);
    style = IsInstallerIdentifier(name) ? name : std::wstring();
    if (!style.empty()) rest = text.substr(close + 1);
    return true;
}
