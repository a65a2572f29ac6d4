/*
 * Shows a push button in one of three forms, picked at run time from the Windows version and,
 * before Vista, from whether theming is on. Create chooses the window style, then Init fills the
 * window with its image, its note or font, and its shield. A click, including one sent by Click,
 * returns as a reflected BN_CLICKED that ProcessWindowMessage hands to OnClicked, which starts the
 * publishing. The window refers to arrowList_ without owning it, so the list has to outlive the
 * window.
 */
#include "stubs/setup/controls/CommandLinkButtonControl.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/PathUtil.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/ResetDefaultButtons.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <commctrl.h>
#include <algorithm>

namespace {

constexpr int32_t kAttributeIcon = 0x80000;
constexpr int32_t kAttributeElevationShield = 0x800000;

// BS_PUSHBUTTON is 0, so the button type bits are still clear and Create can OR in BS_COMMANDLINK
// (0xE) to get exactly that type.
constexpr DWORD kCommandLinkStyle =
    WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP | BS_MULTILINE | BS_PUSHBUTTON;
static_assert(kCommandLinkStyle == 0x46032000, "command link style");

bool VistaOrLater() { return GetNativeUiSeams().windowsVistaOrLater(); }

// Windows XP with visual styles: the arrow-button form.
bool StyledBeforeVista() { return !VistaOrLater() && IsThemingEnabled(); }

// An empty path, a failed attribute query and a directory all answer false, so callers need no
// check of their own before asking.
bool FileExists(const std::wstring& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(PathUtil::AddLongPathPrefix(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

CommandLinkButtonControl::CommandLinkButtonControl(ControlHost* host, NativeControl* parent)
    : GenericButtonControl(host, parent) {}

// The window has to go here: the members are released before a base destructor runs.
// ImageList_AddIcon copies the picture, so the list and the icon may be released in either order.
CommandLinkButtonControl::~CommandLinkButtonControl() {
    if (GetHwnd())
        DestroyWindow();
    arrowList_.Reset();
    arrow_.Reset();
}

void CommandLinkButtonControl::Create() {
    DWORD style = kCommandLinkStyle;
    if (VistaOrLater())
        style |= BS_COMMANDLINK;
    else if (IsThemingEnabled())
        style |= BS_LEFT;
    DWORD exStyle = 0;
    AdjustCreateStyles(style, exStyle);
    RECT rect = {};
    if (record_)
        record_->GetScaledRect(rect);
    // The window becomes a child of the dialog, not of the parent control, so its rectangle has to
    // be in dialog coordinates.
    if (parent_)
        parent_->MapToDialog(rect);
    CreateButtonWindow(GetDialogWindow(), std::wstring(), &rect, style, exStyle);
}

void CommandLinkButtonControl::Init() {
    GenericButtonControl::Init();
    HWND window = GetHwnd();
    if (!window)
        return;
    int32_t attributes = GetAttributes();
    // With an empty data text nothing is looked up and FileExists answers false, so only the
    // attribute itself can then ask for an icon.
    const std::wstring path = dataText_.empty() ? std::wstring() : GetBinaryFilePath(dataText_);
    if (FileExists(path))
        attributes |= kAttributeIcon;

    const bool vista = VistaOrLater();
    // The icon bit rules out the arrow even where no image is set, which is the case before Vista
    // without theming.
    if (attributes & kAttributeIcon) {
        if (vista || IsThemingEnabled())
            SetButtonImage(PathUtil::AddLongPathPrefix(path), attributes);
    } else if (StyledBeforeVista()) {
        ShowArrow();
    }

    // SendMessageW returns only after the button has handled the message, so the local note string
    // lives long enough.
    if (vista) {
        const std::wstring note = GetTooltip();
        SendMessageW(window, BCM_SETNOTE, 0, reinterpret_cast<LPARAM>(note.c_str()));
    } else if (HFONT font = GetSharedFont(window)) {
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }

    // The event is published only for buttons with this attribute; without a host or dispatcher
    // there is no shield.
    if (attributes & kAttributeElevationShield) {
        EventDispatcher* dispatcher = host_ ? host_->GetDispatcher() : nullptr;
        if (dispatcher && dispatcher->Publish(Event(EventIds::TwIsElevationReq)))
            SetElevationShield(window);
    }
}

// Each failed step returns early and leaves the button without an arrow; Init carries on with the
// font either way.
void CommandLinkButtonControl::ShowArrow() {
    const std::wstring path = GetBinaryFilePath(L"cmdlinkarrow");
    if (!FileExists(path))
        return;
    // The icon comes from a file: LoadIconMetric reads only module resources.
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    arrow_.Reset(static_cast<HICON>(LoadImageW(nullptr, PathUtil::AddLongPathPrefix(path).c_str(), IMAGE_ICON,
                                               width, height, LR_LOADFROMFILE)));
    if (!arrow_)
        return;
    arrowList_.Reset(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1));
    if (!arrowList_)
        return;
    // One image serves every button state.
    ImageList_AddIcon(arrowList_.Get(), arrow_.Get());
    BUTTON_IMAGELIST layout = {};
    layout.himl = arrowList_.Get();
    GetImageListLayout(16, 16, layout.margin, layout.uAlign);
    SendMessageW(GetHwnd(), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&layout));
}

bool CommandLinkButtonControl::HasTooltip() { return !VistaOrLater(); }

// A missing or disabled button answers false before anything changes, so the previous default
// stays in place.
bool CommandLinkButtonControl::MakeDefault(bool takeFocus) {
    if (!GetHwnd() || !IsEnabled())
        return false;
    SetButtonType(VistaOrLater() ? BS_DEFCOMMANDLINK : BS_DEFPUSHBUTTON);
    if (HWND dialog = GetDialogWindow())
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(GetHwnd())), 0);
    ResetDefaultButtons(this);
    // Without a focus change, the immediate redraw makes the new default look visible before the
    // call returns.
    if (takeFocus)
        SetFocus(GetHwnd());
    else
        RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return true;
}

void CommandLinkButtonControl::RemoveDefault() {
    if (!GetHwnd())
        return;
    // BS_DEFCOMMANDLINK is 0xF and BS_COMMANDLINK 0xE, so the whole mask must match: 0xE & 0xF
    // gives 0xE, and a link that is not the default is left alone.
    const DWORD type = GetButtonType();
    if (VistaOrLater()) {
        // BM_SETSTYLE replaces the type bits and redraws.
        if ((type & BS_DEFCOMMANDLINK) == BS_DEFCOMMANDLINK)
            SetButtonType(BS_COMMANDLINK);
    } else if (type == BS_DEFPUSHBUTTON) {
        SetButtonType(BS_PUSHBUTTON);
    }
}

void CommandLinkButtonControl::Click() {
    if (GetHwnd())
        SendMessageW(GetHwnd(), BM_CLICK, 0, 0);
}

void CommandLinkButtonControl::GetImageListLayout(int, int height, RECT& margins, UINT& alignment) {
    RECT client = {};
    if (GetHwnd())
        GetClientRect(GetHwnd(), &client);
    // Without a window the client rectangle stays zero and the margin is computed from height 0.
    const int margin = ImageMargin(client.bottom - client.top, height);
    margins = RECT{margin, 0, margin, 0};
    alignment = BUTTON_IMAGELIST_ALIGN_LEFT;
}

bool CommandLinkButtonControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& result) {
    // Only clicks are consumed here; other notifications and messages go on to the generic button.
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        result = 0;
        return true;
    }
    return GenericButtonControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void CommandLinkButtonControl::OnClicked() {
    try {
        if (!record_ || !host_)
            return;
        EventPublisher publisher(host_->GetDbSupport(), host_->GetDispatcher());
        publisher.StartPublishingWithSave(record_->GetDialog(), record_->GetName());
    }
    // Exceptions end here because they must not unwind through the window procedure that called
    // this method.
    TW_CATCH_AND_PRESENT(GetDialogWindow())
}

// A client height of 24 with a 16 pixel image gives 8 / 2 = 4; a height of 41 gives 25 / 2 = 12,
// capped to 7.
int CommandLinkButtonControl::ImageMargin(int clientHeight, int imageHeight) {
    return std::min((clientHeight - imageHeight) / 2, 7);
}

HFONT CommandLinkButtonControl::GetSharedFont(HWND window) {
    // The lambda runs once, on the first call; later calls get the same handle and their window
    // argument has no effect. The static holder owns the font, so callers must not delete it.
    static const ScopedFont font([window] {
        ClientDC dc(window);
        const int dpi = dc.IsValid() ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        LOGFONTW face = {};
        // A negative height asks for character height rather than cell height. At 96 dpi, 11 * 96
        // / 72 rounds to 15, so lfHeight is -15; at 144 dpi it is -22.
        face.lfHeight = -MulDiv(11, dpi, 72);
        face.lfWeight = FW_NORMAL;
        face.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(face.lfFaceName, L"Tahoma", LF_FACESIZE);
        return CreateFontIndirectW(&face);
    }());
    return font.Get();
}
