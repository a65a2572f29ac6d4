/*
 * Runs a group of windowless elements inside one child window. ProcessWindowMessage takes the
 * window's messages and turns them into calls on the elements: drawing, mouse, keys, focus, cues
 * and timers. The host holds plain pointers in elements_ and does not own them, so an element has
 * to be removed before it is freed. focused_ and underMouse_ point into that list and carry state
 * from one message to the next. Since a callback may remove elements, the paint and button loops
 * walk a copy of the list and check membership again before each use.
 */
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/DrawElementText.h"
#include "stubs/setup/nativeui/VisualElement.h"
#include "platform/core/GdiHolders.h"
#include "platform/core/SystemLibrary.h"
#include "platform/core/Holders.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>
#include <algorithm>
#include <string>

ElementHost::ElementHost(int tooltipMaxWidth) : tooltipMaxWidth_(tooltipMaxWidth) {}

ElementHost::~ElementHost() {
    // The elements outlive the host, so they are told that it goes; none is deleted here.
    for (VisualElement* element : elements_)
        element->ForgetHost();
    elements_.clear();
    // The timers are killed while the window handle is still there, as KillTimer needs it.
    for (FrameAnimation* animation : running_)
        if (GetHwnd())
            KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation));
    running_.clear();
    if (tooltip_)
        ::DestroyWindow(tooltip_);
    // Comes last: messages sent while the window goes down find an empty element list.
    DestroyWindow();
}

HWND ElementHost::CreateHost(HWND parent, const RECT& rect, DWORD style, UINT id) {
    // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK,
    // and the double-click kinds would not occur.
    return Create(kClassName, parent, rect, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, id, CS_DBLCLKS,
                  nullptr);
}

// The order of adding counts: elements are drawn and tabbed in it, so a later one paints over an
// earlier one, while hovering takes the first match. Null and duplicates are ignored.
void ElementHost::AddElement(VisualElement* element) {
    if (!element || Contains(element))
        return;
    elements_.push_back(element);
    HWND window = GetHwnd();
    // The dialog manager tabs between windows and knows nothing of elements, so the host itself
    // needs the style once an element can take the focus.
    if (element->IsTabStop() && window) {
        LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        if (!(style & WS_TABSTOP))
            SetWindowLongPtrW(window, GWL_STYLE, style | WS_TABSTOP | WS_GROUP);
    }
    // Cue 0 is the focus cue and cue 1 the accelerator cue; a new element starts with the host's
    // present state.
    element->SetCue(0, focusCues_);
    element->SetCue(1, acceleratorCues_);
}

// Clears the pointers that later messages would follow into a freed element. A running animation
// is not touched: it is keyed by its own pointer and has to be ended through Stop.
void ElementHost::RemoveElement(VisualElement* element) {
    auto found = std::find(elements_.begin(), elements_.end(), element);
    if (found == elements_.end())
        return;
    RemoveTooltip(element);
    elements_.erase(found);
    if (focused_ == element)
        focused_ = nullptr;
    if (underMouse_ == element)
        underMouse_ = nullptr;
}

bool ElementHost::Contains(const VisualElement* element) const {
    return std::find(elements_.begin(), elements_.end(), element) != elements_.end();
}

void ElementHost::Invalidate(const RECT& rect) {
    // No erase is asked for, since painting fills the whole buffer anyway.
    if (GetHwnd())
        InvalidateRect(GetHwnd(), &rect, FALSE);
}

RECT ElementHost::GetClientRect() const {
    RECT client = {};
    if (GetHwnd())
        ::GetClientRect(GetHwnd(), &client);
    return client;
}

void ElementHost::SetTooltipWidth(int width) {
    tooltipMaxWidth_ = width;
    if (tooltip_)
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, tooltipMaxWidth_);
}

// Just stores the colours. EnsureTooltip applies them when it makes the tooltip window, so this
// has to be called before the first AddTooltip that has a text.
void ElementHost::SetTooltipColors(COLORREF text, COLORREF background) {
    customTooltipColors_ = true;
    tooltipText_ = text;
    tooltipBackground_ = background;
}

// Makes the window on first need. After a failure tooltip_ stays null and the next call tries
// again.
void ElementHost::EnsureTooltip() {
    if (tooltip_ || !GetHwnd())
        return;
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetHwnd(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tooltip_)
        return;
    if (customTooltipColors_) {
        // The themed tooltip ignores the colour messages.
        LibraryHandle uxTheme(LoadSystemLibrary(L"uxtheme.dll"));
        using SetThemeFunction = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
        if (auto setTheme = uxTheme.GetFunction<SetThemeFunction>("SetWindowTheme"))
            setTheme(tooltip_, L"", L"");
        SendMessageW(tooltip_, TTM_SETTIPBKCOLOR, tooltipBackground_, 0);
        SendMessageW(tooltip_, TTM_SETTIPTEXTCOLOR, tooltipText_, 0);
    }
}

void ElementHost::AddTooltip(VisualElement* element) {
    if (!element || element->GetTooltipText().empty())
        return;
    EnsureTooltip();
    if (!tooltip_)
        return;
    std::wstring text = element->GetTooltipText();
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    // With TTF_SUBCLASS the tooltip watches the host's mouse messages itself, so none are relayed.
    // TTF_IDISHWND is absent, so uId is a plain id and rect gives the area.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = GetHwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(element);
    // Read once, here: an element that moves later needs its tool removed and added again.
    tool.rect = element->GetRect();
    tool.lpszText = &text[0];
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, tooltipMaxWidth_);
}

void ElementHost::RemoveTooltip(VisualElement* element) {
    if (!tooltip_)
        return;
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = GetHwnd();
    // The pair of hwnd and uId names the tool, so both must match what AddTooltip used.
    tool.uId = reinterpret_cast<UINT_PTR>(element);
    SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The result is relative to the top left corner of the parent's whole window, caption and border
// included, not to its client area. A rectangle at 130,180 on the screen in a parent window at
// 100,100 gives 30,80. Without a parent it comes back unchanged.
RECT ElementHost::MapToParent(const RECT& rect) const {
    RECT mapped = rect;
    HWND parent = GetParent(GetHwnd());
    if (!parent)
        return mapped;
    MapWindowPoints(GetHwnd(), nullptr, reinterpret_cast<POINT*>(&mapped), 2);
    RECT parentWindow = {};
    GetWindowRect(parent, &parentWindow);
    OffsetRect(&mapped, -parentWindow.left, -parentWindow.top);
    return mapped;
}

void ElementHost::ExtendGlass(int left, int right, int top, int bottom) {
    HWND parent = GetParent(GetHwnd());
    if (parent && IsDesktopCompositionOn()) {
        RECT parentClient = {};
        ::GetClientRect(parent, &parentClient);
        MARGINS margins = {left, right, top, bottom};
        // Margins of -1 make the whole window glass; used when the top margin takes the parent's
        // full client height.
        if (top == parentClient.bottom)
            margins = {-1, -1, -1, -1};
        ExtendFrameIntoClientArea(parent, margins);
    }
    // Set with or without composition, and cut at top: a client height of 60 with top 40 gives
    // bottom 40, with top 80 it stays 60.
    glassRect_ = GetClientRect();
    if (glassRect_.bottom > top)
        glassRect_.bottom = top;
}

void ElementHost::SetFocusTo(VisualElement* element) { MoveFocus(element); }

// Posted, so the element is called later from the message loop and not inside the caller. Whether
// it is still in the list is tested on arrival.
void ElementHost::PostToElement(VisualElement* element, LPARAM argument) {
    if (GetHwnd())
        PostMessageW(GetHwnd(), kMsgElementPosted, reinterpret_cast<WPARAM>(element), argument);
}

bool ElementHost::AnyVisible() const {
    return std::any_of(elements_.begin(), elements_.end(), [](VisualElement* e) { return e->IsVisible(); });
}

void ElementHost::UpdateVisibility() {
    // SW_SHOWNA shows the host without activating it, so the active window stays as it is.
    if (GetHwnd())
        ShowWindow(GetHwnd(), AnyVisible() ? SW_SHOWNA : SW_HIDE);
}

bool ElementHost::Usable(const VisualElement* element) {
    return element->IsTabStop() && element->IsEnabled() && element->IsVisible();
}

VisualElement* ElementHost::FirstTabStop() const {
    for (VisualElement* element : elements_)
        if (Usable(element))
            return element;
    return nullptr;
}

// Gives the next usable element after this one, or the first one for null. Past the end it wraps
// round only if the host is the parent's sole tab stop, which shows in GetNextDlgTabItem answering
// the host itself. Otherwise null tells OnGetDlgCode to let the dialog move on.
VisualElement* ElementHost::NextTabStop(VisualElement* element) const {
    auto position = element ? std::find(elements_.begin(), elements_.end(), element) : elements_.end();
    if (position != elements_.end()) {
        for (auto next = std::next(position); next != elements_.end(); ++next)
            if (Usable(*next))
                return *next;
    } else if (!element) {
        return FirstTabStop();
    }
    HWND parent = GetParent(GetHwnd());
    if (parent && GetNextDlgTabItem(parent, GetHwnd(), FALSE) == GetHwnd())
        return FirstTabStop();
    return nullptr;
}

// Kinds 0 and 1 are the ones reported to the dialog as push buttons in OnGetDlgCode. The host can
// answer as one button only, so the first in the list with a mnemonic stands for it.
VisualElement* ElementHost::MnemonicElement() const {
    for (VisualElement* element : elements_) {
        int kind = element->GetKind();
        if (element->GetMnemonic() != 0 && (kind == 0 || kind == 1))
            return element;
    }
    return nullptr;
}

// The others lose the focus before the new one gets it, so two elements are not focused at once.
// Null just takes the focus away.
void ElementHost::MoveFocus(VisualElement* element) {
    for (VisualElement* other : elements_)
        if (other != element && other->IsFocused())
            other->SetFocused(false, true);
    focused_ = element;
    if (element && !element->IsFocused())
        element->SetFocused(true, true);
}

// Serves as the window's text, in which the dialog manager looks for a mnemonic.
std::wstring ElementHost::JoinedText() const {
    std::wstring joined;
    for (VisualElement* element : elements_)
        joined += element->GetText();
    return joined;
}

LRESULT ElementHost::OnGetText(WPARAM size, wchar_t* buffer) const {
    // The copy honours the buffer size and always ends with NUL.
    if (!buffer || size == 0)
        return 0;
    std::wstring joined = JoinedText();
    // size counts the NUL too: with size 4 "Hello" is copied as "Hel" and the answer is 3.
    size_t count = std::min<size_t>(joined.size(), size - 1);
    joined.copy(buffer, count);
    buffer[count] = L'\0';
    return static_cast<LRESULT>(count);
}

void ElementHost::Start(UINT intervalMs, FrameAnimation* animation) {
    if (!GetHwnd() || !animation)
        return;
    // The animation's address is the timer id, so starting it again replaces its timer with the
    // new interval. It is listed only when the timer was made.
    if (::SetTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation), intervalMs, nullptr))
        running_.insert(animation);
}

void ElementHost::Stop(FrameAnimation* animation) {
    // KillTimer leaves a WM_TIMER that is already queued; with the entry erased, that late message
    // finds nothing to step.
    if (running_.erase(animation) && GetHwnd())
        KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation));
}

// Builds the picture off screen and copies it over in one go, which avoids flicker. With an empty
// area or a failed buffer nothing is drawn.
void ElementHost::Paint(HDC target, const RECT& client, bool erase) {
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    MemoryDC memory(target);
    ScopedBitmap bitmap(CreateCompatibleBitmap(target, width, height));
    if (!memory.IsValid() || !bitmap.IsValid())
        return;
    SelectGuard selectBitmap(memory, bitmap.Get());
    HFONT windowFont = reinterpret_cast<HFONT>(SendMessageW(GetHwnd(), WM_GETFONT, 0, 0));
    SelectGuard selectFont(memory, windowFont);
    if (erase) {
        HWND parent = GetParent(GetHwnd());
        // The parent is asked for its background as for a button, so the host blends in with the
        // dialog. The brush stays the parent's and is not deleted here.
        HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORBTN,
                                                                      reinterpret_cast<WPARAM>(memory.Get()),
                                                                      reinterpret_cast<LPARAM>(GetHwnd())))
                              : nullptr;
        RECT fill = {0, 0, width, height};
        FillRect(memory, &fill, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    }
    else {
        // The final copy is opaque, so without an erase the buffer has to start from what the
        // target already shows.
        BitBlt(memory, 0, 0, width, height, target, client.left, client.top, SRCCOPY);
    }
    // Set after WM_CTLCOLORBTN, whose handler gets this context and may change its mode.
    SetBkMode(memory, TRANSPARENT);
    // A copy: an element may leave the host while it draws.
    std::list<VisualElement*> elements = elements_;
    for (VisualElement* element : elements)
        if (Contains(element))
            element->Draw(memory);
    BitBlt(target, client.left, client.top, width, height, memory, 0, 0, SRCCOPY);
}

// More than a query: for a Tab or Enter message it also changes swallowChar_ and may drop the
// element focus. The dialog manager passes the message in lParam; with null just the code is
// answered.
LRESULT ElementHost::OnGetDlgCode(WPARAM wParam, LPARAM lParam) {
    LRESULT code = DefWindowProc(WM_GETDLGCODE, wParam, lParam);
    if (VisualElement* first = FirstTabStop()) {
        int kind = first->GetKind();
        if (kind == 0)
            code |= DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        else if (kind == 1)
            code |= DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (first->WantsArrows())
            code |= DLGC_WANTARROWS;
    }
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    if (!message)
        return code;
    if (message->message == WM_KEYDOWN) {
        // Claiming Enter brings it to the focused element's OnKeyDown instead of the dialog's
        // default button.
        if (message->wParam == VK_RETURN && GetFocus() == GetHwnd() && focused_ &&
            (focused_->GetKind() == 0 || focused_->GetKind() == 1)) {
            code |= DLGC_WANTALLKEYS;
            // The key press is followed by a WM_CHAR that the dialog manager asks about
            // separately; the flag claims that one as well.
            swallowChar_ = true;
        } else if (message->wParam == VK_TAB && !(GetKeyState(VK_SHIFT) & 0x8000)) {
            // With elements A and B and the focus on A, Tab is claimed and WM_KEYDOWN moves on to
            // B. From B, with other tab stops in the dialog, it is not claimed. Shift+Tab does not
            // come here and is left to the dialog.
            if (focused_ && NextTabStop(focused_)) {
                code |= DLGC_WANTALLKEYS;
                swallowChar_ = true;
            } else if (focused_) {
                // The dialog moves on.
                focused_->SetFocused(false, true);
                focused_ = nullptr;
            }
        }
    } else if (message->message == WM_CHAR && swallowChar_) {
        swallowChar_ = false;
        code |= DLGC_WANTALLKEYS;
    }
    return code;
}

void ElementHost::OnMouseMove(POINT point, WPARAM keys) {
    VisualElement* hit = nullptr;
    for (VisualElement* element : elements_)
        if (element->IsEnabled() && element->IsVisible() && element->Contains(point)) {
            hit = element;
            break;
        }
    // The old element hears of the leave before the new one gets its move.
    if (underMouse_ && underMouse_ != hit)
        underMouse_->OnMouseLeave();
    underMouse_ = hit;
    if (!hit)
        return;
    hit->OnMouseMove(point.x, point.y, (keys & MK_LBUTTON) != 0);
    // A leave request is used up by one WM_MOUSELEAVE, so it is renewed on each move over an
    // element.
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, GetHwnd(), 0};
    TrackMouseEvent(&track);
}

void ElementHost::OnButtonDown(POINT point, int button) {
    // With the capture the release arrives even when it happens outside the window; OnButtonUp
    // takes the capture as the sign that the press began here.
    SetCapture(GetHwnd());
    std::list<VisualElement*> elements = elements_;
    for (VisualElement* element : elements) {
        // Contains(element) must stay first: it compares just the pointer, while the other tests
        // would touch an element that an earlier callback may have freed.
        if (!Contains(element) || !element->IsEnabled() || !element->IsVisible() || !element->Contains(point))
            continue;
        element->OnMouseDown(point.x, point.y, button);
        if (button == kElementLeft && element->IsTabStop() && Contains(element)) {
            // Comes before SetFocus, so that WM_SETFOCUS finds focused_ set and does not pick the
            // first tab stop instead.
            MoveFocus(element);
            if (GetFocus() != GetHwnd())
                SetFocus(GetHwnd());
        }
    }
}

void ElementHost::OnButtonUp(POINT point, int button) {
    if (GetCapture() != GetHwnd())
        return;
    // Released before the callbacks, so an element may take the capture for itself or open a
    // window.
    ReleaseCapture();
    std::list<VisualElement*> elements = elements_;
    for (VisualElement* element : elements)
        if (Contains(element) && element->IsEnabled() && element->IsVisible() && element->Contains(point))
            element->OnMouseUp(point.x, point.y, button);
}

void ElementHost::OnUpdateUiState(WPARAM wParam) {
    WORD action = LOWORD(wParam);
    WORD flags = HIWORD(wParam);
    if (action != UIS_SET && action != UIS_CLEAR)
        return;
    // The flags name what is hidden, so clearing them shows the cue: UIS_CLEAR with UISF_HIDEFOCUS
    // turns the focus cues on.
    bool shown = action == UIS_CLEAR;
    if (flags & UISF_HIDEACCEL) {
        acceleratorCues_ = shown;
        for (VisualElement* element : elements_)
            element->SetCue(1, shown);
    }
    if (flags & UISF_HIDEFOCUS) {
        focusCues_ = shown;
        for (VisualElement* element : elements_)
            element->SetCue(0, shown);
    }
}

bool ElementHost::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    // True means handled with the answer in result; false leaves the message to the caller.
    result = 0;
    switch (message) {
    case WM_CREATE: {
        HWND parent = GetParent(window);
        // Takes over the dialog's cue state at creation; AddElement passes it on to elements that
        // come later.
        LRESULT state = parent ? SendMessageW(parent, WM_QUERYUISTATE, 0, 0) : 0;
        acceleratorCues_ = !(state & UISF_HIDEACCEL);
        focusCues_ = !(state & UISF_HIDEFOCUS);
        return true;
    }
    case WM_GETDLGCODE:
        result = OnGetDlgCode(wParam, lParam);
        return true;
    case WM_ERASEBKGND:
        // WM_PAINT fills the whole buffer.
        result = 1;
        return true;
    case WM_PAINT: {
        PaintDC dc(window);
        Paint(dc, GetClientRect(), true);
        return true;
    }
    case WM_PRINT:
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam), GetClientRect(), (lParam & PRF_ERASEBKGND) != 0);
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
        return true;
    case WM_MOUSELEAVE:
        if (underMouse_) {
            // underMouse_ is cleared before the call, so a callback that removes the element
            // leaves no stale pointer.
            VisualElement* element = underMouse_;
            underMouse_ = nullptr;
            element->OnMouseLeave();
        }
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        int button = message == WM_LBUTTONDOWN ? kElementLeft
                   : message == WM_RBUTTONDOWN ? kElementRight
                   : message == WM_LBUTTONDBLCLK ? kElementLeftDouble
                                                 : kElementRightDouble;
        OnButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, button);
        return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnButtonUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                   message == WM_LBUTTONUP ? kElementLeft : kElementRight);
        return true;
    case WM_MOUSEWHEEL:
        if (focused_ && focused_->IsEnabled() && focused_->IsVisible() && focused_->IsFocused()) {
            // Unlike the other mouse messages, the wheel brings screen coordinates. It goes to the
            // focused element, not to the one under the mouse.
            POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &point);
            focused_->OnMouseWheel(point.x, point.y, wParam);
        }
        return true;
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            VisualElement* next = NextTabStop(focused_);
            MoveFocus(next);
        } else if (focused_ && focused_->IsEnabled() && focused_->IsVisible() && focused_->IsFocused()) {
            focused_->OnKeyDown(static_cast<UINT>(wParam), lParam);
        }
        return true;
    case WM_CHAR:
        // The Tab key was dealt with in WM_KEYDOWN; its character is dropped here.
        if (wParam == L'\t')
            return true;
        return false;
    case WM_NCHITTEST:
        for (VisualElement* element : elements_) {
            POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &point);
            bool claimed = false;
            int code = element->HitTest(point, claimed);
            if (claimed) {
                result = code;
                return true;
            }
        }
        // Where no element claims the point, the mouse goes to the window of the same thread
        // beneath the host.
        result = HTTRANSPARENT;
        return true;
    case WM_TIMER: {
        // Only an animation started here and not stopped is one; any other id
        // (a timer of someone else) is left alone.
        auto* animation = reinterpret_cast<FrameAnimation*>(wParam);
        if (running_.count(animation))
            animation->Step();
        return true;
    }
    case WM_SETFOCUS: {
        // An element chosen beforehand, as by a click, is kept; otherwise the first tab stop gets
        // the focus.
        VisualElement* element = focused_ ? focused_ : FirstTabStop();
        if (element && element->IsEnabled() && element->IsVisible())
            MoveFocus(element);
        return true;
    }
    case WM_KILLFOCUS:
        // The focused element is not remembered while the window is without focus.
        focused_ = nullptr;
        for (VisualElement* element : elements_)
            if (element->IsFocused())
                element->SetFocused(false, true);
        return true;
    case WM_GETTEXT:
        result = OnGetText(wParam, reinterpret_cast<wchar_t*>(lParam));
        return true;
    case WM_GETTEXTLENGTH:
        result = static_cast<LRESULT>(JoinedText().size());
        return true;
    case OCM_COMMAND:
    case BM_CLICK:
        // The dialog's answer to the host's mnemonic: a reflected WM_COMMAND
        // on Windows, BM_CLICK from Wine's dialog manager.
        if (message == BM_CLICK || reinterpret_cast<HWND>(lParam) == window) {
            if (VisualElement* element = MnemonicElement())
                element->Click();
            return true;
        }
        return false;
    case BM_SETSTATE:
        if (VisualElement* element = MnemonicElement())
            element->SetPressed(wParam != 0);
        return true;
    case WM_SETCURSOR: {
        POINT point = {};
        GetCursorPos(&point);
        ScreenToClient(window, &point);
        bool set = false;
        // Elements that overlap at the point are all asked, so the last to set a cursor wins.
        // Without one, false lets the default cursor be set.
        for (VisualElement* element : elements_)
            if (element->Contains(point) && element->SetCursor())
                set = true;
        if (set) {
            result = TRUE;
            return true;
        }
        return false;
    }
    case WM_ENABLE:
        for (VisualElement* element : elements_)
            element->SetEnabled(wParam != 0);
        return true;
    case kMsgElementPosted: {
        // The element may have been removed (and freed) after the post.
        auto* element = reinterpret_cast<VisualElement*>(wParam);
        if (Contains(element))
            element->OnPosted(lParam);
        return true;
    }
    case WM_UPDATEUISTATE:
        OnUpdateUiState(wParam);
        // False although handled, so that default processing still passes the new state on to
        // child windows.
        return false;
    default:
        return false;
    }
}
