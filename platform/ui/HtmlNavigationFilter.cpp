/*
 * Holds the stateless decisions about which URLs may be opened and which mouse and keyboard
 * messages are to be blocked. The modifier keys come in as a HtmlKeyState, which GetHtmlKeyState
 * fills from the keyboard state, and the costly question about the focused field comes in as a
 * callback.
 */
#include "platform/ui/HtmlNavigationFilter.h"
#include <shlwapi.h>

bool IsNavigationAllowed(const std::wstring& url) {
    if (url.empty()) return false;
    static const wchar_t kFilePrefix[] = L"file:///";
    const size_t prefixLength = ARRAYSIZE(kFilePrefix) - 1;
    if (url.compare(0, prefixLength, kFilePrefix) == 0) {
        // The rest is taken as a path as it stands: escapes are not decoded.
        const std::wstring path = url.substr(prefixLength);
        if (path.empty() || !PathFileExistsW(path.c_str()) || PathIsDirectoryW(path.c_str())) return false;
    }
    return url.back() != L'#';
}

bool FilterInputMessage(const MSG& message, const HtmlKeyState& keys,
                        const std::function<bool()>& isEditableTextFocused) {
    const UINT m = message.message;
    // With a modifier down this blocks moves and the wheel as well as clicks.
    if (m >= WM_MOUSEFIRST && m <= 0x020E) return keys.shift || keys.ctrl || keys.alt;
    if (m < WM_KEYFIRST || m > 0x0109) return false;
    const WPARAM key = message.wParam;
    // Stands before the key-down test, so it holds for key-up and character messages too.
    if (keys.ctrl && key != 'C' && key != 'V' && key != 'X') return true;
    // Alt with an arrow arrives as WM_SYSKEYDOWN, which the next test would let through.
    if (keys.alt && (key == VK_LEFT || key == VK_RIGHT)) return true;
    if (m != WM_KEYDOWN) return false;
    if (key == VK_BACK) return !(isEditableTextFocused && isEditableTextFocused());
    return key >= VK_F1 && key <= VK_F12;
}

HtmlKeyState GetHtmlKeyState() {
    HtmlKeyState keys;
    // A negative result is the high bit, key down; the low bit is only the toggle state.
    keys.shift = GetKeyState(VK_SHIFT) < 0;
    keys.ctrl = GetKeyState(VK_CONTROL) < 0;
    keys.alt = GetKeyState(VK_MENU) < 0;
    return keys;
}
