/*
 * Builds a dialog template in memory, runs it modally and keeps its controls in place as the
 * window is resized or unfolded. Show passes this to DialogProc, which stores it in the window at
 * WM_INITDIALOG and sends later messages through it to HandleMessage. OnInitDialog works out the
 * folded and unfolded window sizes; InitResizing records the client size and control rectangles
 * from which OnSize computes. That baseline must match the current window, so OnToggleDetails
 * restores the controls and records it again.
 */
#include "platform/core/CrashDialog.h"
#include "platform/core/CrashReportHook.h"
#include "platform/core/DialogTemplateWriter.h"
#include <algorithm>

namespace {

constexpr DWORD kDialogStyle = 0x80CC08C0;  // popup, caption, sysmenu, modal frame, centred, font
constexpr DWORD kShownOnTaskbar = WS_EX_APPWINDOW;
constexpr DWORD kIconStyle = 0x50000003;
constexpr DWORD kTextStyle = 0x50000000;
constexpr DWORD kDefaultButtonStyle = 0x50000001;
constexpr DWORD kButtonStyle = 0x50000000;
constexpr DWORD kDetailsStyle = 0x40B018C4;  // multi-line, read-only, scroll bars, border, hidden
// For the Copy button, which starts hidden like the details box; OnToggleDetails shows and hides
// the two together.
constexpr DWORD kHiddenButtonStyle = 0x40000000;

constexpr WORD kButtonClass = DialogTemplateWriter::kButtonClass;
constexpr WORD kEditClass = DialogTemplateWriter::kEditClass;
constexpr WORD kStaticClass = DialogTemplateWriter::kStaticClass;

// Bits of Anchor::flags. Stretching shifts only the right or bottom edge; moving shifts both
// opposite edges and so keeps the control's size.
constexpr unsigned kStretchX = 1;
constexpr unsigned kStretchY = 2;
constexpr unsigned kMoveX = 4;
constexpr unsigned kMoveY = 8;

const wchar_t kShowDetails[] = L"Details >>";
const wchar_t kHideDetails[] = L"Details <<";

// The system's error icon (shared, not destroyed).
HICON LoadErrorIcon() { return LoadIconW(nullptr, IDI_HAND); }

RECT ChildRect(HWND dialog, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Handles the RECT as two corner points and maps them from the screen to the dialog's client
    // area, the coordinates MoveWindow takes for a child.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

}  // namespace

// Only line breaks count, not lines that wrap. Up to three lines give extra 0; five lines give
// textHeight 41 (415 / 10) and extra 16 (166 / 10). Above 30 lines the layout grows no further.
CrashDialog::Metrics CrashDialog::Measure(const std::wstring& message) {
    int lines = static_cast<int>(std::count(message.begin(), message.end(), L'\n')) + 1;
    lines = std::clamp(lines, 3, 30);
    // 8.3 dialog units a line, in integers so that truncation is exact.
    return Metrics{lines, lines * 83 / 10, (lines - 3) * 83 / 10};
}

// Asked both when the template is built and when the button is clicked, so the hook's answer may
// change in between.
bool CrashDialog::CanSend() const { return hook_ && hook_->CanSendReport(); }

std::vector<BYTE> CrashDialog::BuildTemplate(HWND owner, const std::wstring& title, const std::wstring& message,
                                             const std::wstring& details) const {
    Metrics metrics = Measure(message);
    int extra = metrics.extra;
    DialogTemplateWriter out;
    // The fields up to the font face follow the dialog template format, so their order is fixed.
    // Size and face are read only because the style announces a font.
    out.DWord(kDialogStyle);
    out.DWord(owner ? 0 : kShownOnTaskbar);
    out.Word(0);  // item count, set below
    out.Rect(0, 0, 350, extra + 60);
    out.Word(0);  // no menu
    out.Word(0);  // default dialog class
    out.Text(title);
    out.Word(8);
    out.Text(L"MS Shell Dlg");

    // Must match the Item calls, as the system reads exactly this many items: 3 without details, 6
    // with them, 7 with the send button too.
    WORD count = 0;
    out.Item(kIconStyle, 10, 10, 21, 21, kIdIcon, kStaticClass, L"");
    out.Item(kTextStyle, 38, 10, 306, metrics.textHeight, kIdMessage, kStaticClass, message);
    out.Item(kDefaultButtonStyle, 296, extra + 37, 50, 14, IDOK, kButtonClass, L"Close");
    count += 3;
    if (!details.empty()) {
        if (CanSend()) {
            out.Item(kButtonStyle, 225, extra + 37, 65, 14, kIdSendReport, kButtonClass, L"Send Error Report");
            ++count;
        }
        out.Item(kButtonStyle, 5, extra + 37, 50, 14, kIdToggleDetails, kButtonClass, kShowDetails);
        // The box starts at extra + 55 and the Copy button at extra + 260, while the window is
        // made only extra + 60 high. Both are therefore placed for the unfolded window from the
        // start.
        out.Item(kDetailsStyle, 4, extra + 55, 342, 200, kIdDetails, kEditClass, details);
        out.Item(kHiddenButtonStyle, 296, extra + 260, 50, 14, kIdCopy, kButtonClass, L"Copy");
        count += 3;
    }
    out.SetItemCount(count);
    return out.Take();
}

INT_PTR CrashDialog::Show(HWND owner, const std::wstring& title, const std::wstring& message,
                          const std::wstring& details) {
    if (hook_ && !hook_->WantsCrashDialog())
        return -1;
    if (owner && !IsWindow(owner))
        owner = nullptr;
    std::vector<BYTE> dialogTemplate = BuildTemplate(owner, title, message, details);
    // The call returns only after the dialog has ended, so the local template and this stay valid
    // throughout.
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                   reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate.data()), owner,
                                   &CrashDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CrashDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may escape into user32; the crash dialog cannot present its
    // own failures, so they end here.
    try {
        CrashDialog* self;
        if (message == WM_INITDIALOG) {
            self = reinterpret_cast<CrashDialog*>(lParam);
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            self->dialog_ = dialog;
        } else {
            self = reinterpret_cast<CrashDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        }
        // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG; no pointer is stored
        // yet, and they get the default handling.
        if (!self)
            return FALSE;
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

INT_PTR CrashDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            OnSize(LOWORD(lParam), HIWORD(lParam));
        return FALSE;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minTrackSize_;
        // A dialog procedure gives a message's result through DWLP_MSGRESULT; TRUE only says that
        // it was handled.
        SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog_, 1); return TRUE;
        // Esc and the title bar's close box also arrive as IDCANCEL, though the template has no
        // button with that id.
        case IDCANCEL: EndDialog(dialog_, 0); return TRUE;
        case kIdToggleDetails: OnToggleDetails(); return TRUE;
        case kIdCopy: OnCopy(); return TRUE;
        case kIdSendReport: OnSendReport(); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        detailsFont_.Close();
        return FALSE;
    default:
        return FALSE;
    }
}

void CrashDialog::OnInitDialog() {
    SendDlgItemMessageW(dialog_, kIdIcon, STM_SETICON, reinterpret_cast<WPARAM>(LoadErrorIcon()), 0);

    HDC screen = GetDC(nullptr);
    int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // A negative height asks for the character height without internal leading: 9 points at 96
    // pixels per inch give 9 * 96 / 72 = 12 pixels. 96 is also assumed when there is no screen DC.
    detailsFont_.Reset(CreateFontW(-(9 * pixelsPerInch / 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"Courier New"));
    if (HWND detailsBox = GetDlgItem(dialog_, kIdDetails))
        SendMessageW(detailsBox, WM_SETFONT, reinterpret_cast<WPARAM>(detailsFont_.Get()), FALSE);

    GetWindowRect(dialog_, &collapsed_);
    expanded_ = collapsed_;
    // The unfolded window differs from the folded one only in its bottom edge: the lower end of
    // the details box or Copy button, whichever is further down, plus 20 pixels. Without details
    // neither control exists, bottom stays -1 and both sizes are equal.
    LONG bottom = -1;
    for (int id : {int(kIdDetails), int(kIdCopy)}) {
        RECT rect;
        if (HWND item = GetDlgItem(dialog_, id); item && GetWindowRect(item, &rect))
            bottom = std::max(bottom, rect.bottom);
    }
    if (bottom >= 0)
        expanded_.bottom = bottom + 20;

    // The icon and the details toggle are not listed and so keep their place. Close and the send
    // button move only sideways, since the space below them belongs to the details box.
    // InitResizing fills in the empty rectangles and the recorded flags, so the list must be set
    // before it runs.
    anchors_ = {
        {kIdMessage, kStretchX, {}, false},         {kIdSendReport, kMoveX, {}, false},
        {IDOK, kMoveX, {}, false},                  {kIdDetails, kStretchX | kStretchY, {}, false},
        {kIdCopy, kMoveX | kMoveY, {}, false},
    };
    InitResizing();
}

// Takes the present layout as the baseline for OnSize and the present window size as the minimum.
// Call it only when the window and its controls stand where they belong.
void CrashDialog::InitResizing() {
    RECT client{};
    GetClientRect(dialog_, &client);
    clientSize_ = {client.right - client.left, client.bottom - client.top};

    // Keeps the dialog's background from being painted over its controls.
    SetWindowLongPtrW(dialog_, GWL_STYLE, GetWindowLongPtrW(dialog_, GWL_STYLE) | WS_CLIPCHILDREN);
    if (!(GetWindowLongPtrW(dialog_, GWL_STYLE) & WS_CHILD)) {
        SetWindowLongPtrW(dialog_, GWL_EXSTYLE, GetWindowLongPtrW(dialog_, GWL_EXSTYLE) | WS_EX_DLGMODALFRAME);
        if (!SendMessageW(dialog_, WM_GETICON, ICON_SMALL, 0))
            SendMessageW(dialog_, WM_SETICON, ICON_SMALL, 0);
    }
    RECT window{};
    GetWindowRect(dialog_, &window);
    minTrackSize_ = {window.right - window.left, window.bottom - window.top};

    for (Anchor& anchor : anchors_) {
        HWND item = GetDlgItem(dialog_, anchor.id);
        // False for a control the template left out, such as the send button; the layout loops
        // then pass over it.
        anchor.recorded = item != nullptr;
        if (item)
            anchor.rect = ChildRect(dialog_, item);
    }
}

void CrashDialog::OnSize(int width, int height) {
    // Differences are taken from the baseline, not from the last size, so repeated resizing adds
    // up no error. If the client width goes from 500 to 540, dx is 40: a button at 430 to 490
    // moves to 470 to 530, and a stretched control gains 40 pixels.
    int dx = width - clientSize_.cx;
    int dy = height - clientSize_.cy;
    bool visible = IsWindowVisible(dialog_) != FALSE;
    // Holds back drawing until all controls have moved. A hidden dialog is left out because
    // switching redraw on again would mark it visible.
    if (visible)
        SendMessageW(dialog_, WM_SETREDRAW, FALSE, 0);
    for (const Anchor& anchor : anchors_) {
        if (!anchor.recorded)
            continue;
        RECT rect = anchor.rect;
        if (anchor.flags & kStretchX)
            rect.right += dx;
        if (anchor.flags & kMoveX) {
            rect.left += dx;
            rect.right += dx;
        }
        if (anchor.flags & kStretchY)
            rect.bottom += dy;
        if (anchor.flags & kMoveY) {
            rect.top += dy;
            rect.bottom += dy;
        }
        if (HWND item = GetDlgItem(dialog_, anchor.id))
            MoveWindow(item, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
    }
    if (visible) {
        SendMessageW(dialog_, WM_SETREDRAW, TRUE, 0);
        // The controls were moved without repainting, so everything is drawn once here.
        RedrawWindow(dialog_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
    }
}

void CrashDialog::OnToggleDetails() {
    detailsShown_ = !detailsShown_;
    SetDlgItemTextW(dialog_, kIdToggleDetails, detailsShown_ ? kHideDetails : kShowDetails);
    int show = detailsShown_ ? SW_SHOW : SW_HIDE;
    for (int id : {int(kIdDetails), int(kIdCopy)})
        if (HWND item = GetDlgItem(dialog_, id))
            ShowWindow(item, show);
    const RECT& target = detailsShown_ ? expanded_ : collapsed_;
    // The minimum is the current size until resizing is initialised again;
    // Wine applies it to SetWindowPos even without a sizing frame.
    minTrackSize_ = {0, 0};
    // Resizing sends WM_SIZE at once, and OnSize then shifts the controls against the old
    // baseline: a window 300 pixels taller pushes the Copy button 300 down. The loop below takes
    // that back.
    SetWindowPos(dialog_, nullptr, 0, 0, target.right - target.left, target.bottom - target.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The layout of both states is the template's: put the controls back and
    // make the new size the minimum.
    for (const Anchor& anchor : anchors_) {
        if (!anchor.recorded)
            continue;
        if (HWND item = GetDlgItem(dialog_, anchor.id))
            MoveWindow(item, anchor.rect.left, anchor.rect.top, anchor.rect.right - anchor.rect.left,
                       anchor.rect.bottom - anchor.rect.top, TRUE);
    }
    // Comes last, as before the loop it would record the shifted rectangles as the new baseline.
    InitResizing();
}

void CrashDialog::OnCopy() {
    HWND detailsBox = GetDlgItem(dialog_, kIdDetails);
    if (!detailsBox)
        return;
    // WM_COPY takes only the selected text, so all of it is selected first and deselected
    // afterwards.
    SendMessageW(detailsBox, EM_SETSEL, 0, -1);
    SendMessageW(detailsBox, WM_COPY, 0, 0);
    SendMessageW(detailsBox, EM_SETSEL, static_cast<WPARAM>(-1), 0);
}

void CrashDialog::OnSendReport() {
    // Also guards the use of hook_ below, since CanSend is false for a null hook.
    if (!CanSend())
        return;
    HWND detailsBox = GetDlgItem(dialog_, kIdDetails);
    std::wstring text;
    if (detailsBox) {
        int length = GetWindowTextLengthW(detailsBox);
        // Leaves room for the terminator that GetWindowTextW writes. The text is then cut to the
        // count really copied, because the reported length may be larger than the text.
        text.resize(static_cast<size_t>(length) + 1);
        int copied = GetWindowTextW(detailsBox, &text[0], length + 1);
        text.resize(static_cast<size_t>(std::max(copied, 0)));
    }
    hook_->SendReport(text, dialog_);
}
