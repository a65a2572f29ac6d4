/*
 * Turns an existing static control into a hyperlink by subclassing it: it paints the label itself
 * and opens the target through the shell on a click or key. Attach sets up fonts, tooltip, label
 * and colours and then measures the label. The resulting linkRect_ is what the cursor, hover,
 * click and focus code test or draw, so it has to be measured again whenever the label, the normal
 * font or the window size changes. Fonts may be borrowed or owned: normalFont_ and linkFont_ are
 * the ones in use, while ownNormalFont_ and ownLinkFont_ hold those made here.
 */
#include "platform/ui/HyperLinkWindow.h"

#include "platform/core/RegistryKey.h"
#include "platform/ui/GdiScopes.h"
#include <commctrl.h>
#include <shellapi.h>
#include <cwchar>
#include <new>

namespace {

const wchar_t kSettingsKey[] = L"Software\\Microsoft\\Internet Explorer\\Settings";

// Case-insensitive search of an ASCII tag.
size_t FindTag(const std::wstring& text, const wchar_t* tag, size_t from) {
    // Adding the length to the position, instead of subtracting it from the size, keeps the
    // unsigned test right when the text is shorter than the tag.
    const size_t length = wcslen(tag);
    for (size_t at = from; at + length <= text.size(); ++at) {
        if (_wcsnicmp(text.c_str() + at, tag, length) == 0)
            return at;
    }
    return std::wstring::npos;
}

// The client point of a mouse message (signed: captured moves may be
// outside).
POINT MousePoint(LPARAM lParam) {
    // Through short, a low word of 0xFFFB becomes -5 and not 65531, so a point left of the window
    // is not taken for one far to the right.
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Reads one decimal number from 0 to 255 with spaces around it allowed: " 102 " gives 102, while
// "", "256", "-1" and "1 2" are refused. value is written only on success.
bool ParseComponent(const std::wstring& piece, BYTE& value) {
    size_t begin = 0;
    size_t end = piece.size();
    while (begin < end && piece[begin] == L' ')
        ++begin;
    while (end > begin && piece[end - 1] == L' ')
        --end;
    // At most three digits, so number cannot exceed 999 and cannot overflow.
    if (begin == end || end - begin > 3)
        return false;
    int number = 0;
    for (size_t at = begin; at < end; ++at) {
        if (piece[at] < L'0' || piece[at] > L'9')
            return false;
        number = number * 10 + (piece[at] - L'0');
    }
    if (number > 255)
        return false;
    value = static_cast<BYTE>(number);
    return true;
}

}  // namespace

// Unsubclasses first, so that no message reaches this object once its fonts and tooltip are gone.
HyperLinkWindow::~HyperLinkWindow() {
    UnsubclassWindow();
    ReleaseResources();
}

// Fails only when the window cannot be subclassed; a missing font, tooltip or colour setting is
// tolerated. Fonts and label set before the call are kept, and the control's own are used only
// where none was set.
bool HyperLinkWindow::Attach(HWND window) {
    // Read before subclassing: from then on WM_GETFONT answers our own font.
    HFONT windowFont = window ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) : nullptr;
    if (!SubclassWindow(window))
        return false;
    // Without SS_NOTIFY a static control is transparent to hit testing, and the mouse messages
    // would go to the parent.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | SS_NOTIFY);
    cursor_ = LoadCursorW(nullptr, IDC_HAND);
    if (!normalFont_)
        normalFont_ = windowFont;
    // The control had no font of its own: the icon title font is created instead, and
    // ownNormalFont_ owns it.
    if (!normalFont_) {
        LOGFONTW font = {};
        if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0)) {
            ownNormalFont_.Reset(CreateFontIndirectW(&font));
            normalFont_ = ownNormalFont_.Get();
        }
    }
    if (!linkFont_)
        MakeLinkFont();
    CreateTooltip();
    if (label_.empty()) {
        const int length = GetWindowTextLengthW(window);
        if (length > 0) {
            // GetWindowTextW also writes a terminator, hence the extra character; the resize cuts
            // the text to the count really copied.
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
            label_ = text;
        }
    }
    ReadAnchorColors();
    CalcLabelRect();
    return true;
}

bool HyperLinkWindow::SetLabel(const std::wstring& label) {
    try {
        label_ = label;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Measured before the window text changes, so a repaint that follows already finds the new
    // linkRect_.
    CalcLabelRect();
    if (GetHwnd())
        SetWindowTextW(GetHwnd(), label_.c_str());
    return true;
}

bool HyperLinkWindow::SetHyperLink(const std::wstring& target) {
    try {
        target_ = target;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (tooltip_ && GetHwnd()) {
        TOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        // The window and id must equal those given in CreateTooltip, since the tooltip finds its
        // tool by this pair.
        tool.hwnd = GetHwnd();
        tool.uId = reinterpret_cast<UINT_PTR>(GetHwnd());
        tool.lpszText = const_cast<wchar_t*>(target_.c_str());
        SendMessageW(tooltip_.Get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return true;
}

// Splits a label at its first "<a>" and the next "</a>": "See <a>help</a> now" has them at 4 and
// 11 and gives "See ", "help" and " now". Without a complete pair it answers false and all three
// parts are empty.
bool HyperLinkWindow::GetLabelParts(const std::wstring& label, std::wstring& before, std::wstring& link,
                                    std::wstring& after) {
    before.clear();
    link.clear();
    after.clear();
    const size_t open = FindTag(label, L"<a>", 0);
    if (open == std::wstring::npos)
        return false;
    const size_t close = FindTag(label, L"</a>", open + 3);
    if (close == std::wstring::npos)
        return false;
    before = label.substr(0, open);
    link = label.substr(open + 3, close - open - 3);
    after = label.substr(close + 4);
    return true;
}

// Reads "red,green,blue" in decimal: "0, 102,204" gives RGB(0, 102, 204). color is left untouched
// on failure, which lets callers pass in a default.
bool HyperLinkWindow::ParseAnchorColor(const std::wstring& text, COLORREF& color) {
    BYTE parts[3] = {};
    size_t start = 0;
    for (int index = 0; index < 3; ++index) {
        const size_t comma = text.find(L',', start);
        const bool last = index == 2;
        // The first two numbers need a comma after them and the third must have none, so "1,2" and
        // "1,2,3,4" both fail.
        if (last != (comma == std::wstring::npos))
            return false;
        const std::wstring piece = text.substr(start, last ? std::wstring::npos : comma - start);
        if (!ParseComponent(piece, parts[index]))
            return false;
        start = comma + 1;
    }
    color = RGB(parts[0], parts[1], parts[2]);
    return true;
}

// The font is borrowed from the caller and must outlive its use here. A null font is ignored.
void HyperLinkWindow::SetNormalFont(HFONT font) {
    if (!font || font == normalFont_)
        return;
    normalFont_ = font;
    if (ownNormalFont_.Get() != font)
        ownNormalFont_.Reset();
    // The link font is derived from the normal one, so it is made anew here, unless one is in use
    // that OwnsLinkFont does not claim.
    if (OwnsLinkFont() || !linkFont_)
        MakeLinkFont();
    CalcLabelRect();
}

void HyperLinkWindow::SetLinkFont(HFONT font) {
    if (!font)
        return;
    if (ownLinkFont_.Get() != font)
        ownLinkFont_.Reset();
    linkFont_ = font;
}

// Derives the link font by copying the normal font with an underline. If that fails, links are
// drawn in the normal font and the answer is false.
bool HyperLinkWindow::MakeLinkFont() {
    LOGFONTW font = {};
    HGDIOBJ source = normalFont_ ? static_cast<HGDIOBJ>(normalFont_) : GetStockObject(DEFAULT_GUI_FONT);
    HFONT made = nullptr;
    if (GetObjectW(source, sizeof(font), &font) == sizeof(font)) {
        font.lfUnderline = TRUE;
        made = CreateFontIndirectW(&font);
    }
    ownLinkFont_.Reset(made);
    linkFont_ = made ? made : normalFont_;
    return made != nullptr;
}

UINT HyperLinkWindow::GetLineFormat() const {
    return (extendedStyle_ & kSingleLine) ? DT_SINGLELINE : DT_WORDBREAK;
}

void HyperLinkWindow::CalcLabelRect() { CalcWholeLabelRect(); }

void HyperLinkWindow::DoPaint(HDC dc) { PaintWholeLabel(dc); }

// Mouse and keyboard both end here; the result of the shell is dropped.
void HyperLinkWindow::Navigate() { OpenHyperLink(&::ShellExecuteW); }

void HyperLinkWindow::CalcWholeLabelRect() {
    HWND window = GetHwnd();
    // With neither label nor target the previous linkRect_ stays as it is.
    if (!window || (label_.empty() && target_.empty()))
        return;
    RECT client = {};
    GetClientRect(window, &client);
    RECT measured = client;
    {
        ClientDC dc(window);
        // Measured in the link font even when kUnderlineHover makes the painting use the normal
        // one.
        SelectGuard font(dc, linkFont_);
        DrawTextW(dc, label_.c_str(), -1, &measured, DT_CALCRECT | GetLineFormat());
    }
    const int width = measured.right - measured.left;
    const DWORD align = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & SS_TYPEMASK;
    int left = client.left;
    if (align == SS_CENTER)
        left = client.left + (client.right - client.left - width) / 2;
    else if (align == SS_RIGHT)
        left = client.right - width;
    // DrawTextW measures from the left edge, so the rectangle is moved to where the alignment puts
    // the text: in a client area 200 wide, a centred label of 80 gets left 60 and spans 60 to 140.
    OffsetRect(&measured, left - measured.left, 0);
    linkRect_ = measured;
}

void HyperLinkWindow::PaintWholeLabel(HDC dc) {
    HWND window = GetHwnd();
    RECT client = {};
    GetClientRect(window, &client);
    SetBkMode(dc, TRANSPARENT);
    UINT format = GetLineFormat();
    const DWORD align = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & SS_TYPEMASK;
    if (align == SS_CENTER)
        format |= DT_CENTER;
    else if (align == SS_RIGHT)
        format |= DT_RIGHT;
    // With kUnderlineHover the underline appears only while the mouse is over the link.
    const bool plainUnlessHover = (extendedStyle_ & kUnderlineHover) && !hover_;
    SelectGuard font(dc, plainUnlessHover ? normalFont_ : linkFont_);
    if (!IsWindowEnabled(window))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    else
        SetTextColor(dc, visited_ ? visitedColor_ : linkColor_);
    // Uses the same line format as the measuring, so the text breaks as it did for linkRect_.
    DrawTextW(dc, label_.c_str(), -1, &client, format);
    if (GetFocus() == window)
        DrawFocusRect(dc, &linkRect_);
}

// The shell function is a parameter, so another of the same signature can stand in for
// ShellExecuteW. Answers 0 without a target or function, else the result of the call.
INT_PTR HyperLinkWindow::OpenHyperLink(ShellExecuteFunction open) {
    if (target_.empty() || !open)
        return 0;
    const INT_PTR result =
        reinterpret_cast<INT_PTR>(open(nullptr, L"open", target_.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success by a value above 32; only then does the link take the visited
    // colour.
    if (result > 32) {
        visited_ = true;
        if (GetHwnd())
            InvalidateRect(GetHwnd(), nullptr, TRUE);
    }
    return result;
}

bool HyperLinkWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        // With paintLabel_ off the message goes on unhandled, and the control's own painting
        // applies.
        if (!paintLabel_)
            return false;
        {
            PaintDC dc(window);
            Paint(dc);
        }
        result = 0;
        return true;
    case WM_PRINTCLIENT:
        if (!paintLabel_)
            return false;
        Paint(reinterpret_cast<HDC>(wParam));
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // Claims the background as erased, because Paint fills it; erasing here as well would
        // flicker.
        result = 1;
        return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        InvalidateRect(window, nullptr, TRUE);
        result = 0;
        return true;
    case WM_MOUSEMOVE: {
        // The tool is registered without TTF_SUBCLASS, so the tooltip learns of mouse moves only
        // through this relay.
        if (tooltip_ && !(extendedStyle_ & kNoTooltip) && GetCurrentMessage()) {
            MSG relayed = *GetCurrentMessage();
            SendMessageW(tooltip_.Get(), TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        }
        const POINT point = MousePoint(lParam);
        const bool over = !target_.empty() && IsOverLink(point);
        if (over)
            SetCursor(cursor_);
        // Repaints only when the state changes, not on each move.
        if ((extendedStyle_ & kUnderlineHover) && over != hover_) {
            hover_ = over;
            InvalidateRect(window, &linkRect_, TRUE);
            if (over) {
                // A request yields a single WM_MOUSELEAVE, so it is made again on each entry.
                // Without it the underline would stay when the mouse leaves the window straight
                // from the link.
                TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
                TrackMouseEvent(&track);
            }
        }
        result = 0;
        return true;
    }
    case WM_MOUSELEAVE:
        if (hover_) {
            hover_ = false;
            InvalidateRect(window, &linkRect_, TRUE);
        }
        result = 0;
        return true;
    case WM_SETCURSOR: {
        POINT point = {};
        // WM_SETCURSOR carries no position, so the cursor is asked for it.
        GetCursorPos(&point);
        ScreenToClient(window, &point);
        // Off the link the default handling chooses the cursor.
        if (target_.empty() || !IsOverLink(point))
            return false;
        SetCursor(cursor_);
        result = TRUE;
        return true;
    }
    case WM_LBUTTONDOWN: {
        const POINT point = MousePoint(lParam);
        if (IsOverLink(point)) {
            SetFocus(window);
            // Capture brings the button release here even outside the window, and it also marks
            // that the press began on the link.
            SetCapture(window);
        }
        result = 0;
        return true;
    }
    case WM_LBUTTONUP: {
        const POINT point = MousePoint(lParam);
        // The target opens only when both press and release were on the link; dragging away before
        // release cancels. Capture is given up first, so that it is not held while the shell runs.
        if (GetCapture() == window) {
            ReleaseCapture();
            if (IsOverLink(point))
                Navigate();
        }
        result = 0;
        return true;
    }
    case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_SPACE)
            Navigate();
        result = 0;
        return true;
    case WM_GETDLGCODE:
        // Asks a dialog to pass characters to this control instead of treating them as mnemonics;
        // WM_CHAR above relies on that.
        result = DLGC_WANTCHARS;
        return true;
    case WM_SIZE:
        // Centred and right-aligned labels move with the width, and wrapped ones may break
        // differently.
        CalcLabelRect();
        InvalidateRect(window, nullptr, TRUE);
        result = 0;
        return true;
    case WM_SETFONT:
        SetNormalFont(reinterpret_cast<HFONT>(wParam));
        // The low word is the sender's redraw flag.
        if (LOWORD(lParam))
            InvalidateRect(window, nullptr, TRUE);
        result = 0;
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(normalFont_);
        return true;
    case WM_DESTROY:
        ReleaseResources();
        // Left unhandled so that the default destruction goes on.
        return false;
    default:
        return false;
    }
}

// Creates the tooltip once; later calls return at once. It shows the target, or the label while
// there is no target.
void HyperLinkWindow::CreateTooltip() {
    HWND window = GetHwnd();
    if (tooltip_ || !window)
        return;
    tooltip_.Reset(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                   GetModuleHandleW(nullptr), nullptr));
    if (!tooltip_)
        return;
    TOOLINFOW tool = {};
    // The size of the structure without its last field, which older versions of the common
    // controls accept too; they refuse the full size.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // Says that uId is a window handle, making the whole control the tool.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = const_cast<wchar_t*>(target_.empty() ? label_.c_str() : target_.c_str());
    SendMessageW(tooltip_.Get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void HyperLinkWindow::ReadAnchorColors() {
    RegistryKey settings(kSettingsKey, HKEY_CURRENT_USER);
    if (!settings.IsOpen())
        return;
    // A missing or malformed setting leaves the colour as it was.
    ParseAnchorColor(settings.ReadString(L"Anchor Color"), linkColor_);
    ParseAnchorColor(settings.ReadString(L"Anchor Color Visited"), visitedColor_);
}

// The plain handles are cleared along with their owners, because they may refer to the fonts just
// closed.
void HyperLinkWindow::ReleaseResources() {
    tooltip_.Close();
    ownLinkFont_.Close();
    ownNormalFont_.Close();
    linkFont_ = nullptr;
    normalFont_ = nullptr;
}

void HyperLinkWindow::Paint(HDC dc) {
    HWND window = GetHwnd();
    RECT client = {};
    GetClientRect(window, &client);
    // Asks the parent for the background brush as a static control does, so the link blends with a
    // coloured dialog. Text colours the parent sets are replaced later in PaintWholeLabel.
    HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                         reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    DoPaint(dc);
}

// The right and bottom edges are outside: with linkRect_ from 60 to 140, x = 139 hits and 140 does
// not. An empty rectangle contains no point.
bool HyperLinkWindow::IsOverLink(POINT client) const { return PtInRect(&linkRect_, client) != FALSE; }
