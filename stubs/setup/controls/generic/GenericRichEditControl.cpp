/*
 * Wraps a rich edit window as an installer edit field with custom colours, a fading hover effect,
 * a placeholder and an optional digits-only check. CreateRichEditWindow subclasses the window, so
 * its messages reach ProcessWindowMessage, which sends text changes to saving and validation and
 * takes over frame and client painting once Init has loaded custom colours. Hover drives fade_:
 * mouse messages start it, WM_TIMER steps it, and OnFrame recolours the fill while the border
 * takes its colour from the same frame in GetBorderColor. Without custom colours Init stops early
 * and painting stays with the window.
 */
#include "stubs/setup/controls/generic/GenericRichEditControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include <commctrl.h>
#include <gdiplus.h>
#include <richedit.h>
#include <cwctype>
#include <vector>

namespace {

constexpr int32_t kExAttributeReadOnly = 0x1;

std::wstring WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

// Raises a flag for its scope.
class FlagRaise {
public:
    explicit FlagRaise(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagRaise() { flag_ = false; }
    FlagRaise(const FlagRaise&) = delete;
    FlagRaise& operator=(const FlagRaise&) = delete;

private:
    bool& flag_;
};

}  // namespace

GenericRichEditControl::GenericRichEditControl(ControlHost* host, NativeControl* parent)
    : EditControlBase(host, parent), fade_(kFadeFrameRate, kFadeLastFrame, false, nullptr, nullptr) {
    fade_.SetListener(this);
}

// The timer's id is the address of fade_, so it is killed before that member goes. The animation
// is then cut off from this object, and the window is destroyed last, while the members its
// closing messages may touch still exist.
GenericRichEditControl::~GenericRichEditControl() {
    if (GetHwnd())
        KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(&fade_));
    fade_.SetTimer(nullptr);
    fade_.SetListener(nullptr);
    if (GetHwnd())
        DestroyWindow();
}

void GenericRichEditControl::AdjustCreateStyles(DWORD& style, DWORD& exStyle) {
    EditControlBase::AdjustCreateStyles(style, exStyle);
    if (GetExAttributes() & kExAttributeReadOnly)
        style |= ES_READONLY;
}

void GenericRichEditControl::Init() {
    NativeControl::Init();
    MsiDbSupport* db = GetDbSupport();
    visualStyle_.Load(db);
    // Read before the early return, since the digits check also works without custom colours.
    tipTitle_ = db ? db->GetUiText(L"NumberValidationTipTitle") : std::wstring();
    tipMessage_ = db ? db->GetUiText(L"NumberValidationTipMsg") : std::wstring();
    if (!HasCustomColors())
        return;

    if (hoverEffect_)
        fade_.SetTimer(this);
    // Loaded colours change the answer to WM_NCCALCSIZE, so the existing window has to be measured
    // again.
    RecalculateFrame();
    if (richEdit_)
        SendMessageW(richEdit_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(StyleColor(ControlVisualStyle::Fill,
                                                                                      ControlVisualStyle::Normal)));

    if (GetNativeUiSeams().windowsVistaOrLater())
        fontFace_ = L"Segoe UI";
    LOGFONTW face = {};
    // A negative height asks for character height, without internal leading. Size 9 at 96 dpi
    // gives -MulDiv(9, 96, 72) = -12 pixels.
    face.lfHeight = -MulDiv(fontSize_, GetNativeUiSeams().screenDpi(), 72);
    face.lfWeight = FW_NORMAL;
    face.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(face.lfFaceName, fontFace_.c_str(), LF_FACESIZE);
    disabledFont_.Reset(CreateFontIndirectW(&face));

    HFONT styleFont = GetFont();
    if (!styleFont && richEdit_)
        styleFont = reinterpret_cast<HFONT>(SendMessageW(richEdit_, WM_GETFONT, 0, 0));
    // The italic copy belongs to placeholderFont_; the banner below is handed its handle, so the
    // font has to be made first.
    placeholderFont_.Reset(CopyFont(styleFont, true));
    placeholder_ = std::make_unique<CueBanner>(
        PlaceholderBackground(StyleColor(ControlVisualStyle::Fill, ControlVisualStyle::Normal)),
        StyleColor(ControlVisualStyle::Border, ControlVisualStyle::Normal), placeholderFont_.Get(), GetDataText());
}

bool GenericRichEditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                  LRESULT& result) {
    try {
        switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (IsHoverOn())
                RedrawFrame();
            break;
        case WM_ENABLE:
            RedrawFrame();
            break;
        case WM_PAINT:
            if (OnPaint(window)) {
                result = 0;
                return true;
            }
            break;
        case WM_NCCALCSIZE:
            if (HasCustomColors()) {
                OnNcCalcSize(wParam, lParam);
                result = 0;
                return true;
            }
            break;
        case WM_NCPAINT:
            if (HasCustomColors()) {
                // The default painting draws scroll bars and its own edge; the custom border has
                // to follow or it would be painted over.
                result = DefWindowProc(message, wParam, lParam);
                DrawBorder(window);
                return true;
            }
            break;
        case WM_KEYUP:
            OnChange();
            break;
        case WM_TIMER:
            if (wParam == reinterpret_cast<UINT_PTR>(&fade_)) {
                fade_.Step();
                result = 0;
                return true;
            }
            break;
        case WM_MOUSEMOVE:
            if (IsHoverOn()) {
                // Windows drops a leave request once it has sent WM_MOUSELEAVE, so tracking is
                // requested again on moves. mouseOver_ makes the fade start once per entry, not on
                // each move.
                TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, HOVER_DEFAULT};
                TrackMouseEvent(&track);
                if (!mouseOver_) {
                    fade_.PlayForward();
                    RedrawFrame();
                }
                mouseOver_ = true;
            }
            break;
        case WM_MOUSELEAVE:
            if (IsHoverOn()) {
                if (mouseOver_)
                    fade_.PlayBackward();
                mouseOver_ = false;
                RedrawFrame();
            }
            break;
        case OCM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE) {
                OnChange();
                result = 0;
                return true;
            }
            if (HIWORD(wParam) == EN_UPDATE) {
                ValidateNumber();
                result = 0;
                return true;
            }
            break;
        default:
            break;
        }
    }
    TW_CATCH_AND_PRESENT(host_ ? host_->GetWindow() : nullptr)
    return EditControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}

HWND GenericRichEditControl::CreateRichEditWindow(HWND parent, const std::wstring& text, const RECT* rect,
                                                  DWORD style, DWORD exStyle) {
    if (GetHwnd())
        return nullptr;
    const RECT where = rect ? *rect : RECT{0, 0, 0, 0};
    // The RichEdit20W class exists only once Riched20.dll is loaded in the process; otherwise
    // creation fails and null is returned. The style is used as given, so a caller wanting a child
    // window includes WS_CHILD.
    HWND window = CreateWindowExW(exStyle, L"RichEdit20W", text.c_str(), style, where.left, where.top,
                                  where.right - where.left, where.bottom - where.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), TRUE);
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    richEdit_ = window;
    // A rich edit sends no EN_CHANGE or EN_UPDATE until the event mask asks for them; saving and
    // the digits check depend on both.
    SendMessageW(window, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE);
    return window;
}

void GenericRichEditControl::OnChange() {
    // Changes reported while the control is loading are not saved, so loading does not write its
    // own value back.
    if (!IsLoading())
        DdxSave();
}

// Checks the whole text after each update, so pasted text is caught as well as typing. "12a4"
// brings up the error balloon, becomes "124" and leaves the caret at position 3; text of digits
// only, or empty text, is left alone.
void GenericRichEditControl::ValidateNumber() {
    if (!integer_ || validating_ || !richEdit_)
        return;
    const std::wstring text = WindowTextOf(richEdit_);
    bool allDigits = true;
    for (wchar_t c : text) {
        if (!std::iswdigit(c)) {
            allDigits = false;
            break;
        }
    }
    if (allDigits)
        return;
    // Setting the text below reports EN_UPDATE again.
    FlagRaise guard(validating_);
    if (host_)
        host_->ShowBalloonTip(this, tipTitle_, tipMessage_, TTI_ERROR);
    std::wstring digits;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            digits += c;
    }
    SetWindowTextW(richEdit_, digits.c_str());
    CHARRANGE caret = {static_cast<LONG>(digits.size()), static_cast<LONG>(digits.size())};
    SendMessageW(richEdit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
}

// Picks the first state that applies: disabled, then no hover effect, then a running fade, then
// focus or mouse. Focus goes ahead of the fade, so a focused field shows the full hover colour
// even while frames run.
COLORREF GenericRichEditControl::GetBorderColor() {
    HWND window = GetHwnd();
    if (window && !IsWindowEnabled(window))
        return StyleColor(ControlVisualStyle::Border, ControlVisualStyle::Disabled);
    const COLORREF normal = StyleColor(ControlVisualStyle::Border, ControlVisualStyle::Normal);
    if (!hoverEffect_)
        return normal;
    const bool focused = window && GetFocus() == window;
    const COLORREF hover = StyleColor(ControlVisualStyle::Border, ControlVisualStyle::Hover);
    if (fade_.IsRunning() && !focused)
        return BlendColor(normal, hover, fade_.GetCurrentFrame(), fade_.GetLastFrame());
    return focused || mouseOver_ ? hover : normal;
}

// Mixes each channel by frame / lastFrame: frame 0 gives from, the last frame gives to. From 100
// to 200 at frame 1 of 4 is (100 * 3 + 200 * 1) / 4 = 125. A last frame of 0 would divide by zero,
// so it is answered first.
COLORREF GenericRichEditControl::BlendColor(COLORREF from, COLORREF to, int frame, int lastFrame) {
    if (lastFrame <= 0)
        return from;
    // In integers: a floating x of 1/3 makes 30 * (1 - x) 19.999..., truncated to 19.
    const auto mix = [frame, lastFrame](BYTE a, BYTE b) {
        return static_cast<BYTE>((a * (lastFrame - frame) + b * frame) / lastFrame);
    };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

COLORREF GenericRichEditControl::PlaceholderBackground(COLORREF fill) {
    const auto lower = [](BYTE value) { return static_cast<BYTE>(value == 0 ? 5 : value - 5); };
    return RGB(lower(GetRValue(fill)), lower(GetGValue(fill)), lower(GetBValue(fill)));
}

COLORREF GenericRichEditControl::ArgbToColorRef(uint32_t argb) {
    // COLORREF keeps red in the lowest byte, ARGB in the third, so 0xFF112233 becomes 0x00332211.
    // Alpha is dropped.
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void GenericRichEditControl::RecalculateFrame() {
    HWND window = GetHwnd();
    if (!window)
        return;
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN | RDW_INVALIDATE);
}

void GenericRichEditControl::RedrawFrame() {
    if (GetHwnd())
        RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

COLORREF GenericRichEditControl::StyleColor(int part, int state) {
    uint32_t argb = 0;
    return visualStyle_.GetColor(part, state, argb) ? ArgbToColorRef(argb) : RGB(0, 0, 0);
}

HFONT GenericRichEditControl::CopyFont(HFONT font, bool italic) {
    LOGFONTW face = {};
    if (!font || GetObjectW(font, sizeof(face), &face) != sizeof(face))
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
    if (italic)
        face.lfItalic = TRUE;
    return CreateFontIndirectW(&face);
}

void GenericRichEditControl::Start(UINT intervalMs, FrameAnimation* animation) {
    // The animation's address serves as timer id, which is how WM_TIMER is matched to fade_.
    // Starting again with the same id replaces the timer instead of adding one.
    if (GetHwnd())
        ::SetTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation), intervalMs, nullptr);
}

void GenericRichEditControl::Stop(FrameAnimation* animation) {
    if (GetHwnd())
        KillTimer(GetHwnd(), reinterpret_cast<UINT_PTR>(animation));
}

void GenericRichEditControl::OnFrame(FrameAnimation* animation) {
    // Only the fill is blended here; the frame redraw leads through WM_NCPAINT to GetBorderColor,
    // which reads the same frame.
    const COLORREF background =
        BlendColor(StyleColor(ControlVisualStyle::Fill, ControlVisualStyle::Normal),
                   StyleColor(ControlVisualStyle::Fill, ControlVisualStyle::Hover), animation->GetCurrentFrame(),
                   animation->GetLastFrame());
    if (richEdit_)
        SendMessageW(richEdit_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(background));
    RedrawFrame();
}

void GenericRichEditControl::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
    RECT* rect = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    const LONG left = rect->left;
    DefWindowProc(WM_NCCALCSIZE, wParam, lParam);
    // The border the window took (k) becomes one pixel; scroll bars keep their room.
    const LONG k = rect->left - left;
    rect->left = rect->left - k + 1;
    rect->top = rect->top + 1 - k;
    rect->right = rect->right + k - 1;
    rect->bottom = rect->bottom + k - 1;
}

void GenericRichEditControl::DrawBorder(HWND window) {
    WindowDC dc(window);
    if (!dc.IsValid())
        return;
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const COLORREF colour = GetBorderColor();
    if (GdiplusSession::Instance()) {
        Gdiplus::Graphics graphics(dc);
        Gdiplus::Pen pen(Gdiplus::Color(0xFF, GetRValue(colour), GetGValue(colour), GetBValue(colour)), 1.0f);
        // GDI+ draws the right and bottom lines at the given width and height, GDI's Rectangle
        // just inside them, hence the 1 less here only.
        graphics.DrawRectangle(&pen, 0, 0, width - 1, height - 1);
        return;
    }
    ScopedPen pen(CreatePen(PS_SOLID, 1, colour));
    SelectGuard selectPen(dc, pen.Get());
    SelectGuard selectBrush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, width, height);
}

bool GenericRichEditControl::OnPaint(HWND window) {
    if (!HasCustomColors())
        return false;
    const MSG* current = GetCurrentMessage();
    const WPARAM wParam = current ? current->wParam : 0;
    const LPARAM lParam = current ? current->lParam : 0;
    if (IsWindowEnabled(window)) {
        if (GetFocus() == window || GetWindowTextLengthW(window) > 0 || !placeholder_ ||
            placeholder_->GetText().empty())
            return false;
        RECT client = {};
        GetClientRect(window, &client);
        // Marks the whole client area as painted, so the default WM_PAINT below finds no area left
        // to redraw over the placeholder.
        ValidateRect(window, nullptr);
        {
            ClientDC dc(window);
            if (dc.IsValid())
                placeholder_->Draw(dc, client);
        }
        DefWindowProc(WM_PAINT, wParam, lParam);
        return true;
    }
    // The default painting runs first, which also validates the window; the disabled look is then
    // drawn over all of it.
    DefWindowProc(WM_PAINT, wParam, lParam);
    PaintDisabled(window);
    return true;
}

void GenericRichEditControl::PaintDisabled(HWND window) {
    ClientDC dc(window);
    if (!dc.IsValid())
        return;
    RECT client = {};
    GetClientRect(window, &client);
    ScopedBrush fill(CreateSolidBrush(StyleColor(ControlVisualStyle::Fill, ControlVisualStyle::Disabled)));
    FillRect(dc, &client, fill.Get());
    std::wstring text = WindowTextOf(window);
    if (GetWindowLongW(window, GWL_STYLE) & ES_PASSWORD) {
        const wchar_t mask = static_cast<wchar_t>(SendMessageW(window, EM_GETPASSWORDCHAR, 0, 0));
        // A password field draws one mask character per character of text, so "abc" appears as
        // three masks; '*' stands in when the window reports none.
        text.assign(text.size(), mask ? mask : L'*');
    }
    HFONT font = disabledFont_ ? disabledFont_.Get() : reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    SelectGuard selectFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, StyleColor(ControlVisualStyle::Text, ControlVisualStyle::Disabled));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_WORDBREAK);
}
