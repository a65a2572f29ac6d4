#pragma once
// The filters that decide what the embedded browser may open and which input
// reaches it. Both are pure apart from the file test of IsNavigationAllowed.
#include <windows.h>
#include <functional>
#include <string>

// The URL filter of every navigation: an empty URL, a "file:///" URL (exact
// case) whose rest is not an existing file (a folder counts as missing), and
// a URL ending in '#' are refused; everything else is allowed.
bool IsNavigationAllowed(const std::wstring& url);

// The modifier keys down while a message arrives.
struct HtmlKeyState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// True when the message must not reach the browser: clicks with a modifier,
// Ctrl with any key but C, V and X, Alt+Left/Right, F1-F12, and Backspace
// unless isEditableTextFocused answers true (asked only for Backspace).
bool FilterInputMessage(const MSG& message, const HtmlKeyState& keys,
                        const std::function<bool()>& isEditableTextFocused);

// The state of Shift, Ctrl and Alt for the message being handled (GetKeyState).
HtmlKeyState GetHtmlKeyState();
