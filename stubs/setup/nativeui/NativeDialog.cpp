/*
 * Drives an installer dialog window in one of two modes. The host, started by Run, is a single
 * window with a message loop of its own; each kMsgShowDialog loads another record into it,
 * restyles it and rebuilds its controls. A spawned dialog is a second object on top of it, with
 * its record loaded before DoModal and its controls built in OnInitDialog. Both share the
 * dispatcher, the database support and the owner, and events carry the window so that controls can
 * tell whose they are. Requests come in as window messages or through OnEvent, where busy_ marks
 * that events are being published.
 */
#include "stubs/setup/nativeui/NativeDialog.h"

#include "platform/core/ResourceModule.h"
#include "platform/core/WindowIcons.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/MessageLoopRegistry.h"
#include "platform/ui/ReflectNotifications.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/CollapsibleGroups.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogFrame.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "stubs/setup/nativeui/NativeUI.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/ThemeSupport.h"

#include <cwchar>

namespace {

// These are bits of a dialog's attributes and are numbered differently from a control's: 0x20
// tracks disk space here but means right-to-left reading in NativeControl.cpp.
constexpr int32_t kAttributeModal = 0x2;
constexpr int32_t kAttributeMinimize = 0x4;
constexpr int32_t kAttributeTrackDiskSpace = 0x20;
constexpr int32_t kAttributeRtlRo = 0x80;
constexpr int32_t kAttributeRightAligned = 0x100;
constexpr int32_t kAttributeLeftScroll = 0x200;

const EventId kDialogEventIds[] = {EventIds::TwStartPublishing, EventIds::TwStopPublishing, EventIds::ResizeDialog,
                                   EventIds::RecenterDialog, EventIds::CostsChanged, 0};

// Has to narrow the handle exactly as NativeControl::IsOwnDialog does, which compares the two.
int32_t WindowValue(HWND window) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(window)); }

bool FreeSpaceOf(const std::wstring& volume, uint64_t& freeBytes) {
    std::wstring root = volume;
    // Without the backslash "C:" would mean the current directory of that drive, not its root. An
    // empty volume becomes a single backslash, the root of the current drive.
    if (root.empty() || root.back() != L'\\')
        root += L'\\';
    // The first output is what the calling user may use, which a quota can make smaller than the
    // free space of the disk. On failure freeBytes is left alone.
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr))
        return false;
    freeBytes = available.QuadPart;
    return true;
}

// A decimal number of an event argument, else of the property.
int32_t SizeArgument(const std::wstring& argument, MsiDbSupport* db, const wchar_t* property) {
    std::wstring text = argument;
    if (text.empty() && db)
        text = db->GetProperty(property);
    // Text that does not start with a number gives 0, which OnResizeRequest takes as keeping the
    // current size; "300px" gives 300.
    return static_cast<int32_t>(std::wcstol(text.c_str(), nullptr, 10));
}

// Windows keeps the frame metrics cached, so a style changed with SetWindowLongW shows in the
// frame only after SWP_FRAMECHANGED. Position, size and order stay as they are.
void RefreshFrame(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

NativeDialog::NativeDialog(EventDispatcher* dispatcher, MsiDbSupport* dbSupport, NativeUI* owner)
    : dispatcher_(dispatcher),
      dbSupport_(dbSupport),
      owner_(owner),
      frame_(std::make_unique<DialogFrame>(dbSupport, &TextStyleCache::Instance())),
      record_(dbSupport),
      reader_(std::make_unique<ControlTableReader>(dbSupport)),
      freeSpace_(&FreeSpaceOf) {
    // The dialog is on the list before it has a window, which is why the event handlers that use
    // the window check for null first.
    Subscribe(dispatcher_);
}

NativeDialog::~NativeDialog() {
    // Leaves the dispatcher first, so that events published from here on do not reach a dialog
    // that is being taken apart.
    Unsubscribe(dispatcher_);
    ReleaseControls();
    DestroyControls();
    HWND window = GetHwnd();
    if (window && IsWindow(window)) {
        KillTimer(window, kDiskSpaceTimerId);
        ::DestroyWindow(window);
    }
    // Comes after the window is destroyed, because WM_DESTROY leads to OnDestroy, which still
    // calls Clear on the groups. OnDestroy also releases and destroys the controls again, so both
    // calls have to cope with having run before.
    groups_.reset();
}

const EventId* NativeDialog::GetEventIds() const { return kDialogEventIds; }

HWND NativeDialog::GetWindow() { return GetHwnd(); }

TextStyleCache* NativeDialog::GetTextStyleCache() { return &TextStyleCache::Instance(); }

int NativeDialog::Run(HWND owner) {
    MessageLoop loop;
    // The loop has to be registered before Create, since OnInitDialog fetches it from the registry
    // to add the message filter and idle handler. The result is 0 when registration or creation
    // fails.
    if (!MessageLoopRegistry::AddMessageLoop(&loop))
        return 0;
    spawned_ = false;
    int code = 0;
    if (Create(GetModuleHandleW(nullptr), kDialogTemplateId, owner)) {
        ShowWindow(GetHwnd(), SW_SHOWDEFAULT);
        // Runs until OnQuit has destroyed the window and posted the quit message.
        code = loop.Run();
    }
    MessageLoopRegistry::RemoveMessageLoop();
    return code;
}

// Touches only data, not the window, so OnSpawnDialog can call it before the window exists. The
// mode is set here as well, and OnInitDialog depends on it.
bool NativeDialog::LoadDialog(const std::wstring& name, bool spawned) {
    spawned_ = spawned;
    frame_->SetDialogName(name);
    return record_.Load(name);
}

bool NativeDialog::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (ProcessOwnMessage(window, message, wParam, lParam, result))
        return true;
    if (tooltips_.ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    if (frame_->ProcessWindowMessage(window, message, wParam, lParam, result))
        return true;
    // A zero lParam marks a command from a menu or accelerator. A control's notification carries
    // its window there and goes on to reflection, even if its id falls into the accelerator range.
    if (message == WM_COMMAND && lParam == 0 && NativeAccelerator::InRange(LOWORD(wParam))) {
        accelerators_.OnCommand(LOWORD(wParam));
        result = 0;
        return true;
    }
    return ReflectNotifications(window, message, wParam, lParam, result);
}

bool NativeDialog::ProcessOwnMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Cases that return true without setting a result answer 0.
    result = 0;
    switch (message) {
    case kMsgShowDialog:
        result = OnShowDialog(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    case kMsgSpawnDialog:
        // This message hands over ownership of the heap string, whereas the name in kMsgShowDialog
        // is only read.
        OnSpawnDialog(reinterpret_cast<wchar_t*>(wParam));
        return true;
    case kMsgEndDialog:
        OnEndDialog();
        return true;
    case kMsgEnableCancel:
        OnEnableCancel(wParam != 0);
        return true;
    case kMsgDdxLoad:
        RequestDdxLoad();
        return true;
    case kMsgMessageBox:
        result = OnMessageBox(reinterpret_cast<const MessageBoxRequest*>(wParam));
        return true;
    case kMsgQuit:
        OnQuit(static_cast<int>(wParam));
        return true;
    case kMsgStartDiskSpaceTracking:
        // Posted on 5059 for the dialog shown then: one posted just before
        // the next dialog came must not start the watch there.
        if (record_.GetAttributes() & kAttributeTrackDiskSpace)
            StartDiskSpaceTracking();
        result = 1;
        return true;
    case WM_INITDIALOG:
        result = OnInitDialog();
        return true;
    case WM_DESTROY:
        OnDestroy();
        return true;
    case WM_CLOSE:
        OnCancel();
        return true;
    case WM_COMMAND:
        // The whole wParam is compared, so the notification code in the high word has to be 0 too.
        // Escape in the dialog manager arrives this way.
        if (wParam == IDCANCEL) {
            OnCancel();
            return true;
        }
        // The dialog manager's Enter without a default id: in a spawned
        // dialog (no message filter of ours) it clicks the default control.
        // The host clicks it from PreTranslateMessage instead.
        if (wParam == IDOK && lParam == 0) {
            if (spawned_ && defaultControl_ && defaultControl_->IsEnabled())
                defaultControl_->Click();
            return true;
        }
        return false;
    case WM_SETCURSOR:
        return OnSetCursor(reinterpret_cast<HWND>(wParam), lParam, result);
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        // The flags were changed in place; returning false lets the tooltips, the frame and the
        // default handling still see the message.
        return false;
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself: 0xF022 masked gives 0xF020, SC_MINIMIZE.
        // Without the flag, OnWindowPosChanging would add SWP_NOSIZE to the minimise itself.
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            sizeChangeAllowed_ = true;
        return false;
    case WM_TIMER:
        if (wParam != kDiskSpaceTimerId)
            return false;
        OnDiskSpaceTimer();
        return true;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), result);
    case DM_SETDEFID:
    case DM_GETDEFID:
        return ProcessDefaultButtonMessage(message, wParam, lParam, result);
    default:
        return false;
    }
}

// Every button has control id 0: DM_SETDEFID(0) would give the default look
// to the first id-0 window and DM_GETDEFID would name it, so the dialog
// manager's Enter clicked the wrong button. The controls keep the default
// themselves; the dialog manager is told there is none.
bool NativeDialog::ProcessDefaultButtonMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    // A DM_GETDEFID answer of 0 lacks DC_HASDEFID in its high word, which is how a dialog reports
    // that it has no default button.
    result = message == DM_SETDEFID ? TRUE : 0;
    return true;
}

LRESULT NativeDialog::OnInitDialog() {
    HWND window = GetHwnd();
    {
        // Fonts and the unit scale depend on the resolution of the device, so they are set before
        // the frame is applied or a control is placed. The inner block gives the DC back straight
        // away.
        ClientDC dc(window);
        TextStyleCache::Instance().Load(dbSupport_, dc.Get());
        SetInstallerUnitScale(InstallerUnitScaleForDc(dc.Get()));
    }
    frame_->SetWindow(window);
    frame_->Apply();
    SetWindowIcons(window, GetResourceModule());
    if (!groups_)
        groups_ = std::make_unique<CollapsibleGroups>(dbSupport_, window, frame_.get());

    // The property ending in ALL hides the icon and text in both modes, the shorter one in the
    // host only.
    const bool hideAll = dbSupport_ && !dbSupport_->GetProperty(L"TW_HIDE_CAPTION_ICON_AND_TEXT_ALL").empty();
    if (hideAll) {
        frame_->HideCaptionIconAndText();
    } else if (!spawned_ && dbSupport_ && !dbSupport_->GetProperty(L"TW_HIDE_CAPTION_ICON_AND_TEXT").empty()) {
        frame_->HideCaptionIconAndText();
    }
    if (!spawned_) {
        if (MessageLoop* loop = MessageLoopRegistry::GetMessageLoop()) {
            loop->AddMessageFilter(this);
            loop->AddIdleHandler(this);
            // Set only when a loop was found, so that OnDestroy takes off exactly what was added.
            filterRegistered_ = true;
        }
    }
    CenterOverOwner();

    // A spawned dialog has its record already and is built at once. The host has none yet and
    // waits for kMsgShowDialog.
    if (spawned_) {
        // UIS_INITIALIZE sets the focus rectangles and accelerator underlines by the last input:
        // hidden after the mouse, shown after the keyboard.
        SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
        ApplyDialogRecord();
        BuildControls();
        PublishWindowEvent(EventIds::TwDialogCreated, record_.GetName());
        // Comes last, because it is the controls built above that answer the load.
        RequestDdxLoad();
    }
    if (owner_)
        owner_->NotifyReady();
    return FALSE;  // the build gave the focus
}

void NativeDialog::CenterOverOwner() {
    HWND window = GetHwnd();
    if (!window)
        return;
    RECT self = {};
    GetWindowRect(window, &self);
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT over = area;
    HWND owner = ::GetWindow(window, GW_OWNER);
    // A hidden or minimised owner has no useful position on screen, so the dialog is then centred
    // on the work area.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &over);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // An owner from 100 to 900 and a dialog 500 wide give 100 + (800 - 500) / 2 = 250.
    int left = over.left + ((over.right - over.left) - width) / 2;
    int top = over.top + ((over.bottom - over.top) - height) / 2;
    // Keep it on the work area, as the dialog manager's centring does.
    if (left + width > area.right)
        left = area.right - width;
    // The left edge is tested after the right one, so it wins when the dialog is wider than the
    // work area: with an area of 0 to 1024 and a width of 1200, left goes to -176 and then to 0.
    // The top edge wins over the bottom in the same way.
    if (left < area.left)
        left = area.left;
    if (top + height > area.bottom)
        top = area.bottom - height;
    if (top < area.top)
        top = area.top;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

LRESULT NativeDialog::OnShowDialog(const wchar_t* name) {
    const std::wstring dialog = name ? name : L"";
    // OnEndDialog raised the count to skip a load requested between two dialogs. Once the next one
    // arrives that credit is taken back, or its own first load would be swallowed.
    if (reloadSuppression_ > 0)
        --reloadSuppression_;
    LoadDialog(dialog, false);
    const int32_t attributes = record_.GetAttributes();
    // Published before BuildControls, so a subscriber cannot count on the new controls yet; a
    // spawned dialog publishes it after its build.
    if (attributes & kAttributeModal)
        PublishWindowEvent(EventIds::TwDialogCreated, dialog);
    if ((attributes & kAttributeModal) && (attributes & kAttributeTrackDiskSpace)) {
        StartDiskSpaceTracking();
    } else {
        StopDiskSpaceTracking();
        tracking_ = false;
    }
    // Styles, frame size and placement have to be settled before the controls are laid out in the
    // window.
    ApplyDialogRecord();
    BuildControls();
    frame_->OnLayoutChanged();
    SetForegroundWindow(GetHwnd());
    return 1;
}

// The order matters: the styles change the frame, the frame is then measured, and the placement is
// computed from that measure.
void NativeDialog::ApplyDialogRecord() {
    HWND window = GetHwnd();
    if (!window)
        return;
    const int32_t attributes = record_.GetAttributes();

    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    // The host's window is reused from dialog to dialog, so the managed bits are cleared first and
    // nothing of the previous record survives.
    DWORD newStyle = style & ~(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    if (record_.HasCaption())
        newStyle |= WS_CAPTION | WS_SYSMENU;
    if ((attributes & kAttributeMinimize) && !spawned_)
        newStyle |= WS_MINIMIZEBOX;
    // An unchanged style is not written again, which spares the window a needless frame redraw.
    if (newStyle != style) {
        SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(newStyle));
        RefreshFrame(window);
    }

    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    DWORD newExStyle = exStyle & ~(WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
    if (attributes & kAttributeRtlRo)
        newExStyle |= WS_EX_LAYOUTRTL | WS_EX_RTLREADING;
    if (attributes & kAttributeRightAligned)
        newExStyle |= WS_EX_RIGHT;
    if (attributes & kAttributeLeftScroll)
        newExStyle |= WS_EX_LEFTSCROLLBAR;
    if (newExStyle != exStyle) {
        SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(newExStyle));
        RefreshFrame(window);
    }

    // Carries out a request that OnRecenterRequest put off. It has to come before the bounds are
    // read, since GetPlacement receives them.
    if (recenter_ && !spawned_) {
        CenterOverOwner();
        recenter_ = false;
    }

    RECT bounds = {};
    GetWindowRect(window, &bounds);
    RECT client = {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (newExStyle & WS_EX_LAYOUTRTL)
        std::swap(client.left, client.right);
    // The difference is what the frame and caption take: a window of 406 by 329 around a client
    // area of 400 by 300 gives 6 and 29. OnResizeRequest adds these to the sizes it is asked for.
    record_.SetExtraSize((bounds.right - bounds.left) - (client.right - client.left),
                         (bounds.bottom - bounds.top) - (client.bottom - client.top));

    RECT placement = {};
    record_.GetPlacement(placement, bounds);
    // Without SWP_NOSENDCHANGING, OnWindowPosChanging would add SWP_NOSIZE and the new size would
    // be ignored.
    SetWindowPos(window, nullptr, placement.left, placement.top, placement.right - placement.left,
                 placement.bottom - placement.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);

    const std::wstring title = dbSupport_ ? dbSupport_->FormatText(record_.GetTitle()) : record_.GetTitle();
    SetWindowTextW(window, title.c_str());
}

void NativeDialog::OnSpawnDialog(wchar_t* name) {
    std::unique_ptr<wchar_t[]> owned(name);  // the sender's heap copy
    const std::wstring dialog = owned ? owned.get() : L"";
    // Freed now and not at the end of the function, because DoModal below may run for a long time.
    owned.reset();
    // Read before the modal run and tested after it, as the host's window may be destroyed
    // meanwhile.
    HWND window = GetHwnd();
    {
        auto spawned = std::make_unique<NativeDialog>(dispatcher_, dbSupport_, owner_);
        spawned->SetFreeSpaceQuery(freeSpace_);
        spawned->SetCreatorLookup(creators_);
        spawned->LoadDialog(dialog, true);
        // Blocks until the spawned dialog ends. The object is deleted at the end of this block,
        // before the host is asked to reload.
        spawned->DoModal(GetModuleHandleW(nullptr), kDialogTemplateId, window);
    }
    // The spawned dialog may have changed properties that the host's controls show, so they load
    // again.
    if (window && IsWindow(window))
        PostMessageW(window, kMsgDdxLoad, 0, 0);
}

void NativeDialog::OnEndDialog() {
    if (spawned_) {
        // Sent messages are served meanwhile: the publisher may be sending
        // to this thread's windows right now.
        while (busy_.load())
            WaitServingMessages(nullptr, 0, 10);
        // After this handler DoModal returns in OnSpawnDialog and the object is deleted, which is
        // why busy_ has to be clear before the dialog ends.
        EndDialog(1);
    } else {
        // Raised before anything is published, so the next load request finds the count above zero
        // and is skipped.
        ++reloadSuppression_;
        // The result of Publish tells whether this was the last dialog. If not, the controls are
        // disabled so that the user cannot act on a finished dialog while the next one is awaited.
        const bool isFinal =
            dispatcher_ && dispatcher_->Publish(Event(EventIds::TwIsFinalDialog, record_.GetName()));
        if (!isFinal)
            DisableControls();
    }
    if (dispatcher_)
        dispatcher_->Publish(Event(EventIds::ModalDialogClosed, 0));
}

// Also governs Escape and the close box, because OnCancel asks this control whether it is enabled.
void NativeDialog::OnEnableCancel(bool enable) {
    if (cancelControl_)
        cancelControl_->Enable(enable);
}

LRESULT NativeDialog::OnMessageBox(const MessageBoxRequest* request) {
    if (!request)
        return 0;
    // The strings are read in place while the box is open, so the sender has to keep the request
    // until the answer is back.
    return MessageBoxW(GetHwnd(), request->text ? request->text : L"", request->caption ? request->caption : L"",
                       request->type);
}

void NativeDialog::OnQuit(int exitCode) {
    // The message loop that quitting ends belongs to the host, so a spawned dialog ignores the
    // request.
    if (spawned_)
        return;
    HWND window = GetHwnd();
    if (window && IsWindow(window)) {
        ::DestroyWindow(window);
        // Posted after the window is gone, so that OnDestroy has taken its handlers off the loop
        // while Run still has it registered.
        PostQuitMessage(exitCode);
    }
}

void NativeDialog::OnDestroy() {
    HWND window = GetHwnd();
    KillTimer(window, kDiskSpaceTimerId);
    volumes_.clear();
    tooltips_.HideBalloon();
    if (filterRegistered_) {
        if (MessageLoop* loop = MessageLoopRegistry::GetMessageLoop()) {
            // The loop was given plain pointers to this dialog, which must not stay there once the
            // dialog goes.
            loop->RemoveMessageFilter(this);
            loop->RemoveIdleHandler(this);
        }
        filterRegistered_ = false;
    }
    // The controls' windows go with the dialog: their objects stop
    // listening now.
    ReleaseControls();
    DestroyControls();
    if (groups_)
        groups_->Clear();
}

void NativeDialog::OnCancel() {
    const std::wstring& name = record_.GetName();
    // These three dialogs can be closed whatever the state of their cancel control. In the others
    // a missing or disabled one makes Escape and the close box do nothing.
    const bool alwaysCancels = name == L"FatalError" || name == L"UserExit" || name == L"ExitDialog";
    if (!alwaysCancels && !(cancelControl_ && cancelControl_->IsEnabled()))
        return;
    EventPublisher publisher(dbSupport_, dispatcher_);
    // The window is not closed here: the events of the record's cancel control are published under
    // this dialog's name, and what follows depends on them.
    publisher.StartPublishing(name, record_.GetControlCancel(), true);
}

bool NativeDialog::OnSetCursor(HWND, LPARAM lParam, LRESULT& result) {
    // Borders and caption are left to the default handling, which picks their cursors.
    if (LOWORD(lParam) != HTCLIENT)
        return false;
    // A dialog without the Modal bit shows the wait cursor for as long as it is up, the others
    // only while events are being published.
    const bool wait = busy_.load() || !(record_.GetAttributes() & kAttributeModal);
    SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
    result = TRUE;
    return true;
}

bool NativeDialog::OnCtlColor(HDC dc, HWND window, LRESULT& result) {
    NativeControl* control = FindControlByWindow(window);
    if (!control)
        return false;
    // Lets the background painted with the returned brush show behind the text.
    SetBkMode(dc, TRANSPARENT);
    // High contrast goes before the text style, so the user's system colours are never replaced by
    // the dialog's own.
    if (IsHighContrastOn()) {
        SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    } else if (control->UsesTextStyleColor()) {
        SetTextColor(dc, control->GetTextColor());
    }
    // The system owns the brush from GetSysColorBrush, and it must not be deleted.
    HBRUSH brush = control->IsTransparent() ? brushes_.GetBrush(dc, window) : GetSysColorBrush(COLOR_BTNFACE);
    result = reinterpret_cast<LRESULT>(brush);
    return true;
}

// Sizes come only from the dialog itself, its frame and its sections, which
// pass SWP_NOSENDCHANGING; everybody else may size it once it has been
// minimised.
void NativeDialog::OnWindowPosChanging(WINDOWPOS* position) {
    if (position && !sizeChangeAllowed_)
        position->flags |= SWP_NOSIZE;
}

bool NativeDialog::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwStartPublishing:
        // May run on a publishing thread, so it only sets the atomic flag that OnSetCursor and
        // OnEndDialog read.
        busy_.exchange(true);
        return true;
    case EventIds::TwStopPublishing: {
        busy_.exchange(false);
        // Nudge the mouse so that Windows asks for the cursor shape again.
        POINT at = {};
        if (GetCursorPos(&at)) {
            SetCursorPos(at.x + 1, at.y);
            SetCursorPos(at.x, at.y);
        }
        return true;
    }
    case EventIds::ResizeDialog:
        OnResizeRequest(event);
        return true;
    case EventIds::RecenterDialog:
        OnRecenterRequest(event);
        return true;
    case EventIds::CostsChanged: {
        const bool tracks = (record_.GetAttributes() & kAttributeTrackDiskSpace) != 0;
        // Posted and not called directly, so that the tracking is started on the window's thread.
        // The attribute is tested again when the message arrives.
        if (tracks && GetHwnd())
            PostMessageW(GetHwnd(), kMsgStartDiskSpaceTracking, 0, 0);
        return tracks;
    }
    default:
        return false;
    }
}

void NativeDialog::OnResizeRequest(const Event& event) {
    HWND window = GetHwnd();
    if (!window)
        return;
    const int32_t width = SizeArgument(event.Arg1, dbSupport_, L"TwDlgWeight");
    const int32_t height = SizeArgument(event.Arg2, dbSupport_, L"TwDlgHeight");
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    const int scale = GetInstallerUnitScale();
    // Installer units become pixels, with the frame added: 370 units at scale 15 and an extra
    // width of 6 give 6 + 5550 / 12 = 468. Multiplying first matters, as 15 / 12 alone would round
    // to 1. A width of 0 keeps the present one.
    const int newWidth = width ? record_.GetExtraWidth() + width * scale / 12 : bounds.right - bounds.left;
    const int newHeight = height ? record_.GetExtraHeight() + height * scale / 12 : bounds.bottom - bounds.top;
    SetWindowPos(window, nullptr, 0, 0, newWidth, newHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

void NativeDialog::OnRecenterRequest(const Event& event) {
    // Any text in Arg1 puts the centring off until ApplyDialogRecord runs for the next dialog; an
    // empty one centres the host now.
    if (!event.Arg1.empty()) {
        recenter_ = true;
        return;
    }
    if (!spawned_ && GetHwnd() && IsWindow(GetHwnd()))
        CenterOverOwner();
}

// Each suppression cancels one request: with the count at 1, the first call lowers it to 0 and
// publishes nothing, and the second one loads.
void NativeDialog::RequestDdxLoad() {
    if (reloadSuppression_ > 0) {
        --reloadSuppression_;
        return;
    }
    PublishWindowEvent(EventIds::TwDdxLoad, std::wstring());
}

void NativeDialog::PublishWindowEvent(EventId id, const std::wstring& arg1) {
    if (!dispatcher_)
        return;
    Event event(id, arg1);
    // The host and a spawned dialog share one dispatcher. The window in Value keeps the controls
    // of one from loading on the other's event.
    event.Value = WindowValue(GetHwnd());
    dispatcher_->Publish(event);
}
