/*
 * Shows a text in a STATIC window. Init and UpdateFromProperty send the style's display text
 * through FormatSizeText before SetText; SetText itself formats nothing, so a caller that uses it
 * directly gets its text shown as given. Erasing borrows the parent's brush, and text or state
 * changes invalidate with erasing so that the old letters do not stay under the new ones.
 */
#include "stubs/setup/controls/TextControl.h"

#include "platform/core/FormatSize.h"
#include "stubs/setup/controls/ProgressBarControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kAttributeTransparent = 0x10000;
constexpr int32_t kAttributeNoPrefix = 0x20000;
constexpr int32_t kAttributeNoWrap = 0x40000;
constexpr int32_t kAttributeFormatSize = 0x80000;

// Only the ten ASCII digits count, which lets ParseRun subtract L'0' without a further check.
bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

// The run as a signed 64-bit number; false when it does not fit.
bool ParseRun(const std::wstring& run, int64_t& value) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    value = 0;
    for (wchar_t ch : run) {
        const int digit = ch - L'0';
        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit 7 still fits and gives the maximum, while 8 makes the right side one smaller
        // and is refused.
        if (value > (kMax - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

TextControl::TextControl(ControlHost* host, NativeControl* parent) : GenericStaticControl(host, parent) {}

void TextControl::Create() {
    const int32_t attributes = GetAttributes();
    DWORD added = 0;
    if (attributes & kAttributeNoPrefix)
        added |= SS_NOPREFIX;
    if (attributes & kAttributeNoWrap)
        added |= SS_ENDELLIPSIS;
    // The window starts without text; Init fills it once the display text can be formatted.
    CreateStaticChild(std::wstring(), 0, WS_EX_TRANSPARENT, added);
}

void TextControl::Init() {
    NativeControl::Init();
    // WM_SETFONT with null would switch the window to the system font.
    if (HFONT font = GetFont()) {
        if (GetHwnd())
            SendMessageW(GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    SetText(FormatSizeText(textStyle_.GetDisplayText()));
}

void TextControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void TextControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

bool TextControl::UpdateFromProperty() {
    const std::wstring text = GetText();
    if (text.empty())
        return false;
    // A text that does not name the property cannot have changed with it, so the window is left
    // alone and the caller is told so.
    if (text.find(L"[" + GetPropertyName() + L"]") == std::wstring::npos)
        return false;
    textStyle_.Parse(text, GetDbSupport(), HasImage(), HasText());
    SetText(FormatSizeText(textStyle_.GetDisplayText()));
    return true;
}

void TextControl::SetText(const std::wstring& text) {
    if (!GetHwnd())
        return;
    SetWindowTextW(GetHwnd(), text.c_str());
    InvalidateRect(GetHwnd(), nullptr, TRUE);
}

void TextControl::Enable(bool enable) {
    EnableWindow(GetHwnd(), enable ? TRUE : FALSE);
    InvalidateRect(GetHwnd(), nullptr, TRUE);
}

bool TextControl::IsTransparent() { return (GetAttributes() & kAttributeTransparent) != 0; }

bool TextControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_ERASEBKGND) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The parent gets the same DC that is filled below, so settings it makes there apply to
        // the fill. Without a brush from it the button face colour is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(GetParent(window), WM_CTLCOLORSTATIC, wParam, reinterpret_cast<LPARAM>(window)));
        RECT client = {};
        GetClientRect(window, &client);
        FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        result = 1;
        return true;
    }
    return GenericStaticControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

std::wstring TextControl::FormatSizeText(const std::wstring& text) {
    if ((GetAttributes() & kAttributeFormatSize) == 0)
        return text;
    return FormatSizeRuns(text);
}

std::wstring TextControl::FormatSizeRuns(const std::wstring& text) {
    std::wstring out;
    size_t at = 0;
    while (at < text.size()) {
        if (!IsDigit(text[at])) {
            out += text[at++];
            continue;
        }
        // Takes the longest run of digits from here. "Needs 2048 now" keeps both words and turns
        // 2048 units into FormatSize(1024.0), the size in kilobytes.
        size_t end = at;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        const std::wstring run = text.substr(at, end - at);
        int64_t units = 0;
        // A run past the 64-bit range is no size we can tell: kept as written.
        out += ParseRun(run, units) ? FormatSize(static_cast<double>(units) * 0.5) : run;
        at = end;
    }
    return out;
}
