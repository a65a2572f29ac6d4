/*
 * Supplies what the dialog tests run on: table rows describing small dialogs, simple controls to
 * fill them, a log of published events and helpers to pump, find and photograph windows.
 * AddDialogTestRows writes the rows before the package is opened; LookupDialogTestCreator then
 * turns each control class into a factory, and the control it makes gets its window only in
 * Create. Events may be published on a dialog's thread while a test reads them on another, so the
 * recorder's list is touched only under its mutex.
 */
#include "tests/stubs/setup/nativeui/NativeDialogTestSupport.h"

#include "platform/ui/WaitServingMessages.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/ResetDefaultButtons.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <stdexcept>

namespace dialog_test {

void CountingButton::Create() {
    CreateSystemWindow(L"BUTTON", GetText().c_str(), BS_PUSHBUTTON | WS_TABSTOP, 0);
    // A Property cell of "F5" is used as a switch here: it registers the key with command id 10000
    // + 116 = 10116. Of the rows below only Probe's Next button has it.
    if (record_ && record_->GetProperty() == L"F5" && host_)
        host_->AddAccelerator(FVIRTKEY, VK_F5, 10000 + VK_F5, GetHwnd());
}

// Refuses when there is no window yet or it is disabled, leaving the other buttons' styles and the
// focus as they were.
bool CountingButton::MakeDefault(bool takeFocus) {
    if (!GetHwnd() || !IsWindowEnabled(GetHwnd()))
        return false;
    SendMessageW(GetHwnd(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    ResetDefaultButtons(this);
    // The focus moves only on request, so a button can be the default while an edit keeps the
    // caret. The answer is true whether or not SetFocus succeeds.
    if (takeFocus)
        SetFocus(GetHwnd());
    return true;
}

void CountingButton::RemoveDefault() {
    if (GetHwnd())
        SendMessageW(GetHwnd(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
}

// Gives up the default look when the focus is on any other window, or on none once this button
// exists. Gaining the focus does not make it the default; that takes MakeDefault.
void CountingButton::OnFocus(HWND focusWindow) {
    if (focusWindow != GetHwnd())
        RemoveDefault();
}

bool CountingButton::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    // The button's own WM_COMMAND, reflected back by its parent. The high word holds the
    // notification code, so other button notifications fall through to the base class.
    if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        Click();
        result = 0;
        return true;
    }
    // The accelerator key is counted without calling Click, which keeps key presses and real
    // clicks apart in a test's counts.
    if (message == kMsgAcceleratorCommand) {
        ++acceleratorCommands;
        result = 0;
        return true;
    }
    return NativeControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void PlainControl::Create() { CreateSystemWindow(className_, GetText().c_str(), style_, 0); }

// The factory itself succeeds; the failure comes later, from Create, when the controls ahead of it
// may already have windows. The Broken dialog reaches this through its CheckBox row.
void ThrowingControl::Create() { throw std::runtime_error("the control cannot be made"); }

// Makes its own window first, then reads the fixed dialog "Page" through a second table reader of
// the same host, so the host must be set. If that dialog cannot be loaded, the container stays
// empty.
void PageContainer::Create() {
    CreateSystemWindow(L"STATIC", L"", SS_LEFT, 0);
    DialogRecord page(host_->GetDbSupport());
    if (page.Load(L"Page"))
        host_->AddTableReader()->Load(page);
}

namespace {

// Fits controls built from host and parent alone. Each instance is a plain function, so its
// address can be handed out as a ControlCreator.
template <class Control>
std::unique_ptr<NativeControl> Make(const ControlCreation& creation) {
    return std::make_unique<Control>(creation.host, creation.parent);
}

std::unique_ptr<NativeControl> MakeEdit(const ControlCreation& creation) {
    return std::make_unique<PlainControl>(creation.host, creation.parent, L"EDIT",
                                          ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, false);
}

std::unique_ptr<NativeControl> MakeMultiLineEdit(const ControlCreation& creation) {
    return std::make_unique<PlainControl>(creation.host, creation.parent, L"EDIT",
                                          ES_MULTILINE | WS_BORDER | WS_VSCROLL | WS_TABSTOP, false);
}

std::unique_ptr<NativeControl> MakeText(const ControlCreation& creation) {
    return std::make_unique<PlainControl>(creation.host, creation.parent, L"STATIC", SS_LEFT, false);
}

// Differs from MakeText only in the last argument. Probe's Group row has the same attributes, 3,
// as its shown controls, so the hiding comes from here and not from the table.
std::unique_ptr<NativeControl> MakeHiddenGroup(const ControlCreation& creation) {
    return std::make_unique<PlainControl>(creation.host, creation.parent, L"STATIC", SS_LEFT, true);
}

// The closing 0 marks the end, since GetEventIds hands out a bare pointer with no length.
// TwStopPublishing is not listed, so tests should look for its effects instead.
const EventId kRecordedIds[] = {EventIds::TwDialogCreated, EventIds::TwDdxLoad, EventIds::TwStartPublishing,
                                EventIds::TwIsFinalDialog, EventIds::ModalDialogClosed, 5065, 0};

}  // namespace

// Several classes share a factory, as the tests need only a window of the right kind. Classes not
// listed get null, so a new Type in the rows below needs a case here.
ControlCreator LookupDialogTestCreator(ControlClass controlClass) {
    switch (controlClass) {
    case ControlClass::PushButtonControl: return &Make<CountingButton>;
    case ControlClass::EditControl: return &MakeEdit;
    case ControlClass::ScrollableTextControl: return &MakeMultiLineEdit;
    case ControlClass::TextControl:
    case ControlClass::BitmapControl: return &MakeText;
    case ControlClass::IconControl: return &Make<TransparentControl>;
    case ControlClass::CheckBoxControl: return &Make<ThrowingControl>;
    case ControlClass::RadioButtonGroupControl: return &MakeHiddenGroup;
    case ControlClass::GroupBoxControl:
    case ControlClass::StyledGroupBoxControl: return &Make<PageContainer>;
    default: return nullptr;
    }
}

// Subscribing is left to the body, when the mutex and list already exist, because an event may
// arrive from another thread at once. The dispatcher must outlive the recorder; fixtures declare
// it first.
EventRecorder::EventRecorder(EventDispatcher* dispatcher) : dispatcher_(dispatcher) { Subscribe(dispatcher_); }

EventRecorder::~EventRecorder() { Unsubscribe(dispatcher_); }

const EventId* EventRecorder::GetEventIds() const { return kRecordedIds; }

// Records before answering, so the TwIsFinalDialog query is logged too. Only that event can be
// answered true, by the isFinal flag a test sets; the rest get false.
bool EventRecorder::OnEvent(const Event& event) {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.push_back(Seen{event.Id, event.Arg1, event.Value});
    return event.Id == EventIds::TwIsFinalDialog ? isFinal.load() : false;
}

// Returns a copy, so callers can walk it without the lock while events keep arriving.
std::vector<EventRecorder::Seen> EventRecorder::Events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

// Filters the copy from Events and keeps the order of arrival. It must not take the lock itself:
// std::mutex is not recursive, and Events locks it.
std::vector<EventRecorder::Seen> EventRecorder::EventsOf(EventId id) const {
    std::vector<Seen> found;
    for (const Seen& seen : Events())
        if (seen.id == id)
            found.push_back(seen);
    return found;
}

// Call this before triggering the action to be waited for; afterwards it could wipe out the very
// event expected.
void EventRecorder::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.clear();
}

// An event recorded earlier counts, so this returns at once unless Clear was called first. Between
// looks it waits 10 ms at a time, serving messages so that a thread sending to this one is not
// blocked.
bool EventRecorder::WaitFor(EventId id, DWORD timeout) const {
    const ULONGLONG end = GetTickCount64() + timeout;
    while (EventsOf(id).empty()) {
        if (GetTickCount64() > end)
            return false;
        WaitServingMessages(nullptr, 0, 10);
    }
    return true;
}

// Stops at the first row that fails and answers false, leaving the rows before it in place.
bool AddDialogTestRows(UiTestPackage& package) {
    // All dialogs are centred 50/50. Sizes are installer units: at a unit scale of 16, a width of
    // 370 gives 370 * 16 / 12 = 493 pixels. In the attributes 1 is visible, 2 modal and 0x20
    // tracks disk space, so 0x23 is a modal dialog with tracking and 1 a modeless one.
    const auto dialog = [&package](const wchar_t* name, int width, int height, int attributes, const wchar_t* title,
                                   const wchar_t* first, const wchar_t* defaultControl, const wchar_t* cancel) {
        return package.Insert(L"Dialog",
                              {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                               L"Control_First", L"Control_Default", L"Control_Cancel"},
                              {name, 50, 50, width, height, attributes, title, first, defaultControl, cancel});
    };
    // In the attributes 1 is visible and 2 enabled: 3 is an ordinary control, 2 a hidden one and 1
    // a disabled one. The next column links the controls into a tab ring, as in Probe, where Notes
    // leads back to Title.
    const auto control = [&package](const wchar_t* dialogName, const wchar_t* name, const wchar_t* type, int x,
                                    int y, int width, int height, int attributes, const wchar_t* property,
                                    const wchar_t* text, const wchar_t* next, const wchar_t* help) {
        return package.Insert(L"Control",
                              {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                               L"Property", L"Text", L"Control_Next", L"Help"},
                              {dialogName, name, type, x, y, width, height, attributes, property, text, next, help});
    };
    const wchar_t* const none = nullptr;
    // Names must agree across rows: Control_First, the default, the cancel and each next control
    // refer to controls of the same dialog, while the TW_ControlEx row ties Page's Inner to Holder
    // in Paged. Positions matter in Backdrop: Back covers x 0 to 200, so In at 10 to 30 lies
    // inside and Across at 190 to 220 crosses its edge.
    return package.SetProperty(L"ProductName", L"Probe Product") &&
           // Probe: a static first, an edit, Back made before Next, hidden
           // controls of both kinds, a multi-line edit.
           dialog(L"Probe", 370, 270, 3, L"[ProductName] Setup", L"Title", L"Next", L"Cancel") &&
           control(L"Probe", L"Title", L"Text", 20, 10, 300, 20, 3, none, L"Welcome", L"Name", none) &&
           control(L"Probe", L"Name", L"Edit", 20, 40, 200, 18, 3, none, none, L"Back", L"Your name|Type it") &&
           control(L"Probe", L"Back", L"PushButton", 150, 240, 56, 17, 3, none, L"Back", L"Next", none) &&
           control(L"Probe", L"Next", L"PushButton", 210, 240, 56, 17, 3, L"F5", L"Next", L"Cancel",
                   L"[TwTipLater]|") &&
           control(L"Probe", L"Cancel", L"PushButton", 290, 240, 56, 17, 3, none, L"Cancel", L"Hidden", L"Stop") &&
           control(L"Probe", L"Hidden", L"Text", 20, 70, 100, 17, 2, none, L"Hidden", L"Group", none) &&
           control(L"Probe", L"Group", L"RadioButtonGroup", 20, 90, 100, 40, 3, none, L"Group", L"Notes", none) &&
           control(L"Probe", L"Notes", L"ScrollableText", 20, 140, 200, 60, 3, none, L"Notes", L"Title", none) &&
           dialog(L"Modeless", 200, 100, 1, L"Working", L"Label", none, none) &&
           control(L"Modeless", L"Label", L"Text", 10, 10, 150, 20, 3, none, L"Working", none, none) &&
           // Only buttons can take the focus; the second one is the default.
           dialog(L"ButtonsOnly", 200, 100, 3, L"Buttons", L"One", L"Two", none) &&
           control(L"ButtonsOnly", L"One", L"PushButton", 10, 60, 56, 17, 3, none, L"One", L"Two", none) &&
           control(L"ButtonsOnly", L"Two", L"PushButton", 80, 60, 56, 17, 3, none, L"Two", L"Label", none) &&
           control(L"ButtonsOnly", L"Label", L"Text", 10, 10, 150, 20, 3, none, L"Label", L"One", none) &&
           dialog(L"ButtonThenEdit", 200, 100, 3, L"Button then edit", L"One", L"One", none) &&
           control(L"ButtonThenEdit", L"One", L"PushButton", 10, 60, 56, 17, 3, none, L"One", L"Field", none) &&
           control(L"ButtonThenEdit", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, L"One", none) &&
           dialog(L"Single", 200, 100, 3, L"Single", L"Only", none, none) &&
           control(L"Single", L"Only", L"Edit", 10, 10, 150, 18, 3, none, none, none, none) &&
           // Escape: a disabled Cancel, no Cancel at all, and a dialog that
           // cancels without one.
           dialog(L"CancelOff", 200, 100, 3, L"Cancel off", L"Field", none, L"Cancel") &&
           control(L"CancelOff", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, L"Cancel", none) &&
           control(L"CancelOff", L"Cancel", L"PushButton", 10, 60, 56, 17, 1, none, L"Cancel", L"Field", none) &&
           dialog(L"NoCancel", 200, 100, 3, L"No cancel", L"Field", none, none) &&
           control(L"NoCancel", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, none, none) &&
           dialog(L"UserExit", 200, 100, 3, L"User exit", L"Field", none, none) &&
           control(L"UserExit", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, none, none) &&
           // A container whose child comes from the page dialog it reads.
           dialog(L"Paged", 240, 160, 3, L"Paged", L"Holder", none, none) &&
           control(L"Paged", L"Holder", L"GroupBox", 10, 10, 200, 100, 3, none, none, none, none) &&
           dialog(L"Page", 200, 100, 3, L"Page", L"Inner", none, none) &&
           control(L"Page", L"Inner", L"Text", 5, 5, 150, 20, 3, none, L"Inner text", none, none) &&
           package.Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                          {L"Page", L"Inner", L"Text", L"Holder", 0, none}) &&
           // A background with see-through controls inside, across its
           // edge and hidden inside.
           dialog(L"Backdrop", 240, 160, 3, L"Backdrop", L"Back", none, none) &&
           control(L"Backdrop", L"Back", L"Bitmap", 0, 0, 200, 100, 3, none, none, L"In", none) &&
           control(L"Backdrop", L"In", L"Icon", 10, 10, 20, 20, 3, none, none, L"Across", none) &&
           control(L"Backdrop", L"Across", L"Icon", 190, 10, 30, 20, 3, none, none, L"HiddenIn", none) &&
           control(L"Backdrop", L"HiddenIn", L"Icon", 40, 10, 20, 20, 2, none, none, L"Back", none) &&
           dialog(L"Broken", 200, 100, 3, L"Broken", L"Field", none, none) &&
           control(L"Broken", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, L"Bad", none) &&
           control(L"Broken", L"Bad", L"CheckBox", 10, 40, 150, 18, 3, L"BADPROP", L"Bad", L"Field", none) &&
           dialog(L"Track", 200, 100, 0x23, L"Track", L"Label", none, none) &&
           control(L"Track", L"Label", L"Text", 10, 10, 150, 20, 3, none, L"Space", none, none) &&
           dialog(L"Spawnee", 200, 120, 3, L"Spawned [ProductName]", L"Field", L"Close", L"Close") &&
           control(L"Spawnee", L"Field", L"Edit", 10, 10, 150, 18, 3, none, none, L"Close", none) &&
           control(L"Spawnee", L"Close", L"PushButton", 10, 80, 56, 17, 3, none, L"Close", L"Field", none);
}

// Runs at least one pass, even for 0 milliseconds. The time is checked only once the queue is
// empty, so slow handlers can make it run longer.
void PumpThroughLoop(MessageLoop& loop, DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // True means the loop has consumed the message, for instance as a dialog key;
            // dispatching it as well would handle it twice.
            if (!loop.PreTranslateMessage(&message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        // Sleeps until new input or 5 ms, which avoids spinning yet still notices the deadline in
        // a quiet queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount64() < end);
}

std::wstring DialogShotPath(const wchar_t* name) {
    std::wstring path = ScreenshotPath(name);
    std::wstring root = path.substr(0, path.rfind(L"\\screenshots\\")) + L"\\ui-shots";
    // CreateDirectoryW makes one level at a time, so the outer folder comes first. The results are
    // ignored because the folders usually exist already.
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\dialogs").c_str(), nullptr);
    return root + L"\\dialogs\\" + name + L".png";
}

// Holds at most 255 characters and cuts longer text; a failed read gives an empty string. For a
// window of another thread in this process the text is fetched by a message, so that thread must
// be serving messages.
std::wstring WindowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Looks at direct children only, in Z order, and returns the first exact match or null. A control
// nested in a container has to be searched for from that container.
HWND FindChildByText(HWND parent, const std::wstring& text) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (WindowText(child) == text)
            return child;
    return nullptr;
}

}  // namespace dialog_test
