/*
 * Turns attribute bits into edit styles and paints a placeholder while the edit is empty and
 * unfocused. Create settles the styles and scrollToEnd_, which OnMappedEvent reads later; Init
 * builds the placeholder from the colours and font in force at that time. ProcessWindowMessage
 * then decides at each paint whether the placeholder or the edit itself draws. Mapped events write
 * the window text first and save it afterwards.
 */
#include "stubs/setup/controls/EditControl.h"

#include "platform/ui/GdiScopes.h"
#include "stubs/setup/controls/ProgressBarControl.h"

namespace {

constexpr int32_t kExAttributeNoAutoHScroll = 0x8;
constexpr int32_t kExAttributeUpperCase = 0x10;
constexpr int32_t kExAttributeLowerCase = 0x20;
constexpr int32_t kExAttributeAlignRight = 0x40;
constexpr int32_t kExAttributeAlignCenter = 0x80;
constexpr int32_t kExAttributeHScroll = 0x100;
constexpr int32_t kExAttributeVScroll = 0x200;
constexpr BYTE kPlaceholderShade = 5;

// A white window's 255 becomes 250, slightly darker; a black window's 0 becomes 5, slightly
// lighter, so the shade differs from the window colour in both cases.
BYTE Shade(BYTE value) { return value == 0 ? kPlaceholderShade : static_cast<BYTE>(value - kPlaceholderShade); }

}  // namespace

EditControl::EditControl(ControlHost* host, NativeControl* parent) : GenericEditControl(host, parent) {}

// The window goes before the placeholder font it paints with (the members
// die before the base destructor runs).
EditControl::~EditControl() {
    if (GetHwnd())
        DestroyWindow();
}

// Upper case wins over lower case, and right alignment over centring, when both bits are set.
// Attributes 0x10000 with extended attributes 0x208 give a multi-line edit with WS_VSCROLL,
// without ES_AUTOHSCROLL, and scrollToEnd true.
void EditControl::ApplyEditStyles(int32_t attributes, int32_t exAttributes, DWORD& style, bool& scrollToEnd) {
    scrollToEnd = false;
    if (attributes & kAttributePasswordInput)
        style |= ES_PASSWORD;
    const bool multiline = (attributes & kAttributeMultiline) != 0;
    if (multiline)
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (attributes & kAttributeInteger)
        style |= ES_NUMBER;
    if (exAttributes & kExAttributeUpperCase)
        style |= ES_UPPERCASE;
    else if (exAttributes & kExAttributeLowerCase)
        style |= ES_LOWERCASE;
    if (exAttributes & kExAttributeAlignRight)
        style |= ES_RIGHT;
    else if (exAttributes & kExAttributeAlignCenter)
        style |= ES_CENTER;
    // A single-line edit stops here: its scroll-bar bits are ignored and ES_AUTOHSCROLL stays as
    // the caller passed it.
    if (!multiline)
        return;
    if (exAttributes & kExAttributeHScroll)
        style |= WS_HSCROLL;
    if (exAttributes & kExAttributeVScroll) {
        style |= WS_VSCROLL;
        scrollToEnd = true;
    }
    if (exAttributes & kExAttributeNoAutoHScroll)
        style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
}

COLORREF EditControl::PlaceholderBackground(COLORREF window) {
    return RGB(Shade(GetRValue(window)), Shade(GetGValue(window)), Shade(GetBValue(window)));
}

void EditControl::Create() {
    DWORD style = 0;
    DWORD exStyle = 0;
    GetPlainStyles(style, exStyle);
    ApplyEditStyles(GetAttributes(), GetExAttributes(), style, scrollToEnd_);
    CreateEditAt(style, exStyle);
}

void EditControl::Init() {
    GenericEditControl::Init();
    COLORREF text = GetTextColor();
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Text in the window colour would be invisible on the nearly identical placeholder background.
    if (text == window)
        text = GetSysColor(COLOR_BTNTEXT);
    HFONT base = GetFont();
    if (!base && GetHwnd())
        base = reinterpret_cast<HFONT>(SendMessageW(GetHwnd(), WM_GETFONT, 0, 0));
    // An edit without a font shows the system font.
    if (!base)
        base = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTW logFont = {};
    placeholderFont_.Reset();
    // The italic font is a copy of the edit's own, so face and size match. If no font can be made,
    // the banner receives a null handle.
    if (base && GetObjectW(base, sizeof(logFont), &logFont)) {
        logFont.lfItalic = TRUE;
        placeholderFont_.Reset(CreateFontIndirectW(&logFont));
    }
    placeholder_ = std::make_unique<CueBanner>(PlaceholderBackground(window), text, placeholderFont_.Get(),
                                               GetDataText());
}

// Subscribing and unsubscribing share mappingPairs_, so the second call works on the pairs of the
// first.
void EditControl::SubscribeEvents() { ProgressBarControl::SubscribeWithMappings(this, mappingPairs_); }

void EditControl::UnsubscribeEvents() { ProgressBarControl::UnsubscribeWithMappings(this, mappingPairs_); }

// Without a window the event is dropped and nothing is saved.
void EditControl::OnMappedEvent(const Event& event) {
    HWND window = GetHwnd();
    if (!window)
        return;
    SetWindowTextW(window, event.Arg1.c_str());
    if (scrollToEnd_) {
        // Equal start and end collapse the selection to a caret behind the last character.
        const WPARAM end = event.Arg1.size();
        SendMessageW(window, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    }
    DdxSave();
}

bool EditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The edit need not repaint an empty client area when it gains or loses
    // the focus or is enabled; the placeholder has to come or go then.
    if ((message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_ENABLE) && placeholder_ &&
        !placeholder_->GetText().empty() && GetWindowTextLengthW(window) == 0)
        InvalidateRect(window, nullptr, TRUE);
    // These tests mirror the invalidation above: gaining the focus makes this condition fail, so
    // the edit paints itself and the placeholder disappears.
    if (message == WM_PAINT && placeholder_ && !placeholder_->GetText().empty() && IsWindowEnabled(window) &&
        GetFocus() != window && GetWindowTextLengthW(window) == 0) {
        RECT client = {};
        GetClientRect(window, &client);
        // Validated first, so the edit's own painting below draws nothing
        // over the placeholder.
        ValidateRect(window, nullptr);
        {
            // A client DC is needed because the update region is now empty and BeginPaint would
            // clip everything away.
            ClientDC dc(window);
            placeholder_->Draw(dc, client);
        }
        result = DefWindowProc(message, wParam, lParam);
        return true;
    }
    return GenericEditControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}
