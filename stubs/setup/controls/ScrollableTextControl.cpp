/*
 * Shows read-only RTF text in a rich edit window and sets the control's property to 1 once the end
 * of the text has come into view. Init streams the text in; the resize request sent meanwhile
 * yields the line height, from which CheckRead works out how many lines are visible. Key, scroll
 * and wheel messages repeat that check until the property has a value. Separately, OnNcCalcSize
 * reserves room for a themed edit border and keeps its widths in margins_, and DrawThemedBorder
 * paints only in that room, with a look that follows the enabled, focus and hover state.
 */
#include "stubs/setup/controls/ScrollableTextControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/StreamInFromMemory.h"
#include "platform/core/SystemLibrary.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlCreators.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <richedit.h>
#include <uxtheme.h>
#include <vssym32.h>

namespace {

constexpr DWORD kScrollableTextStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_GROUP |
                                       WS_TABSTOP | ES_READONLY | ES_MULTILINE;
static_assert(kScrollableTextStyle == 0x46230804, "scrollable text style");
constexpr int32_t kAttributeSunken = 0x4;
constexpr int kWheelDelta = 120;

enum BorderState { kStateNormal = 1, kStateHot = 2, kStateDisabled = 4, kStateFocused = 5 };

// The "edit" theme data of a window, with the functions the border needs,
// taken from uxtheme.dll while the object lives.
class EditTheme {
public:
    // If the library or the function cannot be had, theme_ stays null and the object tests false;
    // callers must check that before they measure or draw.
    explicit EditTheme(HWND window) : library_(LoadSystemLibrary(L"uxtheme.dll")) {
        using Open = HTHEME(WINAPI*)(HWND, LPCWSTR);
        if (auto open = library_.GetFunction<Open>("OpenThemeData"))
            theme_ = open(window, L"edit");
    }
    ~EditTheme() {
        using Close = HRESULT(WINAPI*)(HTHEME);
        auto close = library_.GetFunction<Close>("CloseThemeData");
        if (theme_ && close)
            close(theme_);
    }
    // A copy would close the same theme handle a second time.
    EditTheme(const EditTheme&) = delete;
    EditTheme& operator=(const EditTheme&) = delete;

    explicit operator bool() const { return theme_ != nullptr; }

    bool ContentRect(HDC dc, int part, int state, const RECT& bounds, RECT& content) const {
        using Content = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPRECT);
        auto get = library_.GetFunction<Content>("GetThemeBackgroundContentRect");
        // False when the function is missing as well as when the call fails; content must not be
        // used then.
        return get && SUCCEEDED(get(theme_, dc, part, state, &bounds, &content));
    }
    bool IsPartlyTransparent(int part, int state) const {
        using Transparent = BOOL(WINAPI*)(HTHEME, int, int);
        auto test = library_.GetFunction<Transparent>("IsThemeBackgroundPartiallyTransparent");
        return test && test(theme_, part, state);
    }
    void DrawParentBackground(HWND window, HDC dc, const RECT& rect) const {
        using Parent = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
        if (auto draw = library_.GetFunction<Parent>("DrawThemeParentBackground"))
            draw(window, dc, &rect);
    }
    void DrawBackground(HDC dc, int part, int state, const RECT& rect) const {
        using Draw = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
        if (auto draw = library_.GetFunction<Draw>("DrawThemeBackground"))
            draw(theme_, dc, part, state, &rect, nullptr);
    }

private:
    // Each method looks its function up here. The destructor body closes the theme before this
    // member is destroyed.
    LibraryHandle library_;
    HTHEME theme_ = nullptr;
};

bool IsThemed() { return IsUxThemeAvailable() && IsVisualThemeActive(false); }

// The border part without scroll bars exists from Windows Vista on. Measuring and drawing must
// both take the part from here, or the reserved margins would not fit the border.
int BorderPart() { return GetNativeUiSeams().windowsVistaOrLater() ? EP_EDITBORDER_NOSCROLL : EP_EDITTEXT; }

}  // namespace

ScrollableTextControl::ScrollableTextControl(ControlHost* host, NativeControl* parent, int ignoredLines)
    : GenericRichEditControl(host, parent), ignoredLines_(ignoredLines) {}

ScrollableTextControl::~ScrollableTextControl() {
    // Destroyed here because messages sent during destruction can still reach this class's
    // handler; in a base destructor the override would no longer be in effect.
    if (GetHwnd())
        DestroyWindow();
}

std::unique_ptr<NativeControl> ScrollableTextControl::Make(const ControlCreation& creation) {
    return std::make_unique<ScrollableTextControl>(creation.host, creation.parent, creation.ignoredLines);
}

void ScrollableTextControl::Create() {
    DWORD style = kScrollableTextStyle;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    // With theming on, the border comes from WM_NCPAINT instead, and a static edge would add a
    // second frame.
    if (!IsThemingEnabled() && (GetAttributes() & kAttributeSunken))
        exStyle |= WS_EX_STATICEDGE;
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    if (parent_)
        parent_->MapToDialog(rect);
    CreateRichEditWindow(host_ ? host_->GetWindow() : nullptr, std::wstring(), &rect, style, exStyle);
}

void ScrollableTextControl::Init() {
    GenericRichEditControl::Init();
    SetHoverEffect(false);
    HWND window = GetRichEditWindow();
    if (!window)
        return;
    // Must come before the streaming: without this mask the rich edit sends no EN_REQUESTRESIZE,
    // and lineHeight_ would not be taken from the text.
    SendMessageW(window, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    if (IsUxThemeAvailable())
        RecalculateFrame();
    const std::string bytes = ToRtfBytes(GetText());
    // The limit also applies to RTF that is streamed in, and the default of 32,767 characters
    // would cut a longer text.
    SendMessageW(window, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(bytes.size()));
    // The cookie and the bytes may live on the stack, since EM_STREAMIN returns only after the
    // callback has delivered the text.
    MemoryStreamCookie cookie;
    cookie.data = reinterpret_cast<const uint8_t*>(bytes.data());
    cookie.size = bytes.size();
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    stream.pfnCallback = &StreamInFromMemory;
    // The rich edit reports its whole height (EN_REQUESTRESIZE) while it reads.
    SendMessageW(window, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // A text that fits the box counts as read at once.
    CheckRead(0);
}

bool ScrollableTextControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 LRESULT& result) {
    try {
        // With custom colors the frame and hover cases below leave their messages to the base
        // class.
        const bool custom = HasCustomColors();
        switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            RedrawFrame();
            break;
        case WM_NCCALCSIZE:
            if (!custom) {
                OnNcCalcSize(wParam, lParam, result);
                return true;
            }
            break;
        case WM_NCPAINT:
            if (!custom) {
                // The default handler draws the scroll bar; the themed border then goes around it.
                result = DefWindowProc(message, wParam, lParam);
                if (IsThemed())
                    DrawThemedBorder(window);
                return true;
            }
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_VSCROLL:
            // The base class scrolls only after this check, so it sees the position earlier
            // messages left. The WM_KEYUP after a key and the SB_ENDSCROLL after a scroll bar
            // action let the final position count.
            CheckRead(0);
            break;
        case WM_MOUSEWHEEL: {
            // Three lines stand if the setting cannot be read.
            UINT lines = 3;
            SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
            // The wheel has not scrolled the text yet, so the expected movement is passed along.
            CheckRead(WheelOffset(GET_WHEEL_DELTA_WPARAM(wParam), static_cast<int>(lines)));
            break;
        }
        case WM_MOUSEMOVE:
            if (custom)
                break;
            // The first move after a leave only sets the flag; hover tracking starts with the
            // second.
            if (!movedOnce_) {
                movedOnce_ = true;
                break;
            }
            {
                POINT cursor = {};
                RECT bounds = {};
                GetCursorPos(&cursor);
                GetWindowRect(window, &bounds);
                if (PtInRect(&bounds, cursor)) {
                    // A leave request serves once, so it is made again on later moves; without it
                    // no WM_MOUSELEAVE would come to reset hot_.
                    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, HOVER_DEFAULT};
                    TrackMouseEvent(&track);
                    if (!hot_)
                        RedrawFrame();
                    hot_ = true;
                }
            }
            break;
        case WM_LBUTTONDOWN:
            buttonDown_ = true;
            break;
        case WM_LBUTTONUP:
            buttonDown_ = false;
            break;
        case WM_MOUSELEAVE:
            // While the button is held, as in a selection dragged out of the window, the hover
            // state is kept.
            if (!custom && !buttonDown_) {
                movedOnce_ = false;
                hot_ = false;
                RedrawFrame();
                result = 0;
                return true;
            }
            break;
        case WM_THEMECHANGED:
            if (IsUxThemeAvailable())
                RecalculateFrame();
            result = 0;
            return true;
        case OCM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->code == EN_REQUESTRESIZE) {
                const auto* request = reinterpret_cast<const REQRESIZE*>(lParam);
                // The requested height covers the whole text, so 800 pixels over 50 lines give a
                // line height of 16. A count of zero keeps the old value.
                const LRESULT count = SendMessageW(window, EM_GETLINECOUNT, 0, 0);
                if (count > 0)
                    lineHeight_ = static_cast<int>((request->rc.bottom - request->rc.top) / count);
                result = 0;
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : nullptr)
    return GenericRichEditControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void ScrollableTextControl::CheckRead(int offset) {
    // A control without a property has nothing to record, so reading is not tracked.
    const std::wstring property = GetPropertyName();
    if (property.empty())
        return;
    MsiDbSupport* db = GetDbSupport();
    EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
    HWND window = GetRichEditWindow();
    // Read once and for all.
    if (!db || !dispatcher || !window || !db->GetProperty(property).empty())
        return;
    const int first = static_cast<int>(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0));
    const int count = static_cast<int>(SendMessageW(window, EM_GETLINECOUNT, 0, 0));
    RECT client = {};
    GetClientRect(window, &client);
    const int visible = VisibleLines(client.bottom - client.top, lineHeight_);
    if (!IsReadToEnd(first, visible, offset, count, ignoredLines_))
        return;
    dispatcher->Publish(Event(EventIds::SetProperty, property, L"1"));
}

// A height of 100 with lines of 16 gives (100 + 15) / 16 = 7, six whole lines and a part. A height
// of zero or less in either argument gives 0.
int ScrollableTextControl::VisibleLines(int clientHeight, int lineHeight) {
    // A partly shown line counts: at the bottom the first visible line is the
    // partly hidden top one, and whole lines alone would leave the last line
    // unseen (never read with no ignored lines).
    return lineHeight > 0 && clientHeight > 0 ? (clientHeight + lineHeight - 1) / lineHeight : 0;
}

bool ScrollableTextControl::IsReadToEnd(int first, int visible, int offset, int count, int ignored) {
    // With 50 lines, 7 visible and none ignored, the first visible line must be at least 43; with
    // 2 ignored, 41 is enough.
    return first + visible + offset >= count - ignored;
}

int ScrollableTextControl::WheelOffset(int wheelDelta, int scrollLines) {
    // Turning down is negative but moves forward in the text: -120 with 3 lines gives 3, and 240
    // gives -6. The division drops parts of a notch, so -60 gives 0.
    return -(wheelDelta / kWheelDelta) * scrollLines;
}

std::string ScrollableTextControl::ToRtfBytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    // RTF is read as bytes, so only the low byte of each character is kept. Characters above 0xFF
    // must already be written as RTF escapes in the text.
    for (wchar_t c : text)
        bytes += static_cast<char>(c & 0xFF);
    return bytes;
}

void ScrollableTextControl::OnNcCalcSize(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Here lParam points to a single RECT, not to NCCALCSIZE_PARAMS. It stays unchanged, so the
    // client area fills the window.
    if (!wParam) {
        result = 0;
        return;
    }
    // Must run first: it turns rgrc[0] from the proposed window rectangle into the client area
    // left beside the scroll bar, which the border then shrinks.
    result = DefWindowProc(WM_NCCALCSIZE, wParam, lParam);
    HWND window = GetHwnd();
    if (!IsThemed() || !window)
        return;
    EditTheme theme(window);
    if (!theme)
        return;
    RECT& client = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    const RECT bounds = client;
    RECT content = {};
    ClientDC parentDc(GetParent(window));
    if (!theme.ContentRect(parentDc, BorderPart(), kStateNormal, bounds, content))
        return;
    // Leaves one more pixel between border and text: a content rectangle 2 pixels inside the
    // bounds gives margins of 3.
    InflateRect(&content, -1, -1);
    // Relative to what the window itself left: its scroll bar sits right of
    // the new client area, inside the border.
    margins_ = RECT{content.left - bounds.left, content.top - bounds.top, bounds.right - content.right,
                    bounds.bottom - content.bottom};
    client = content;
    // The border depends on the window's size, so a resize has to redraw the whole window, not
    // just the newly shown strip.
    result = WVR_REDRAW;
}

void ScrollableTextControl::DrawThemedBorder(HWND window) {
    EditTheme theme(window);
    WindowDC dc(window);
    if (!theme || !dc.IsValid())
        return;
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const RECT rect = {0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    // The rectangle is in window coordinates. For a 200 by 100 window with margins of 3, the area
    // from (3, 3) to (197, 97) is excluded, so the fill cannot cover text or scroll bar.
    ExcludeClipRect(dc, margins_.left, margins_.top, rect.right - margins_.right, rect.bottom - margins_.bottom);
    const int part = BorderPart();
    // The parent's background has to go down first, or old pixels would show through the border.
    if (theme.IsPartlyTransparent(part, kStateNormal))
        theme.DrawParentBackground(window, dc, rect);
    // Disabled wins over focused, and focused over hot, so a focused box does not change its look
    // under the mouse.
    int state = kStateNormal;
    if (!IsWindowEnabled(window))
        state = kStateDisabled;
    else if (GetFocus() == window)
        state = kStateFocused;
    else if (hot_)
        state = kStateHot;
    theme.DrawBackground(dc, part, state, rect);
}
