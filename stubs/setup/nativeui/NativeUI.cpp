/*
 * Turns requests to show, spawn, close or browse into window messages for the dialogs, and reports
 * results as published events. A shown dialog is sent to the host and waited for, while a spawned
 * one is posted to its owner. A spawn that has a browse property opens the folder picker instead:
 * BrowseFor gathers the texts, RunPicker moves the call to the UI thread, and the result is
 * published as property and control events. The thread that constructs the object counts as the UI
 * thread and must keep handling messages, or sent requests from other threads wait. The last
 * requested name is shared under nameLock_.
 */
#include "stubs/setup/nativeui/NativeUI.h"

#include "platform/ui/WindowBase.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/FolderBrowser.h"
#include "stubs/setup/nativeui/NativeDialog.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"

#include <cwchar>

namespace {

const EventId kNativeUiEvents[] = {EventIds::TwDestroyModal, EventIds::TwMsgBox, EventIds::TwEventNoStackHwnd, 0};

const wchar_t kFolderPicker[] = L"TwPredefOpen";
// The Control attribute that keeps the picker's pinned places.
constexpr int32_t kShowPinnedPlaces = 0x40000;
// Sent to the request window: lParam the PickerRequest.
constexpr UINT kMsgRunPicker = WM_APP + 1;

// Windows and the NativeUI travel in 32-bit event Values.
static_assert(sizeof(void*) == sizeof(int32_t), "a pointer must fit an event Value");

// The bits survive the round trip through ToWindow: a pointer such as 0x80001000 travels as a
// negative number and comes back unchanged.
int32_t ToValue(const void* pointer) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)); }
HWND ToWindow(int32_t value) { return reinterpret_cast<HWND>(static_cast<intptr_t>(value)); }

// Browse itself takes the legacy picker before Vista.
std::wstring DefaultPicker(const std::wstring& currentPath, HWND owner, const std::wstring& title,
                           const std::wstring& okLabel, const std::wstring& fileNameLabel,
                           const std::wstring& cancelLabel, bool hidePinnedPlaces) {
    return FolderBrowser::Browse(kFolderPicker, currentPath, owner, title, okLabel, fileNameLabel, cancelLabel,
                                 hidePinnedPlaces);
}

// The Attributes of the first row read.
class AttributesRow : public TableRowVisitor {
public:
    // A row without values still counts as found, with attributes 0. Text that is no number also
    // gives 0.
    bool OnRow(const std::vector<std::wstring>& values) override {
        found = true;
        attributes = values.empty() ? 0 : static_cast<int32_t>(wcstol(values[0].c_str(), nullptr, 10));
        return false;
    }
    bool found = false;
    int32_t attributes = 0;
};

// The fallback serves both a missing database and an empty text.
std::wstring TextOr(MsiDbSupport* db, const wchar_t* key, const std::wstring& fallback) {
    std::wstring text = db ? db->GetUiText(key) : std::wstring();
    return text.empty() ? fallback : text;
}

}  // namespace

// Carries the picker's inputs to the UI thread and the chosen path back. It lives on the caller's
// stack, which works because the message is sent and the caller waits until chosen is filled.
struct NativeUI::PickerRequest {
    std::wstring start;
    HWND owner;
    std::wstring title;
    std::wstring okLabel;
    std::wstring nameLabel;
    std::wstring cancelLabel;
    bool hidePinnedPlaces;
    std::wstring chosen;
};

// A message-only window on the UI thread through which other threads have
// the picker run there.
class NativeUI::RequestWindow : public WindowBase {
public:
    explicit RequestWindow(NativeUI& ui) : ui_(ui) {
        const RECT none = {};
        Create(L"TwNativeUiRequests", HWND_MESSAGE, none, L"", 0);
    }
    // The window is destroyed here, while this class's message handler is still in place.
    ~RequestWindow() override { DestroyWindow(); }

    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT& result) override {
        if (message != kMsgRunPicker)
            return false;
        // This runs on the UI thread, so RunPicker takes its direct branch and does not send the
        // message again.
        ui_.RunPicker(*reinterpret_cast<PickerRequest*>(lParam));
        result = 1;
        return true;
    }

private:
    NativeUI& ui_;
};

NativeUI::NativeUI(EventDispatcher* dispatcher, MsiDbSupport* dbSupport)
    : dispatcher_(dispatcher),
      dbSupport_(dbSupport),
      host_(new NativeDialog(dispatcher, dbSupport, this)),
      picker_(&DefaultPicker),
      uiThreadId_(GetCurrentThreadId()),
      requests_(new RequestWindow(*this)) {
    // Subscribing comes last, when the host and the request window that the handlers use exist.
    Subscribe(dispatcher_);
}

// Unsubscribing first keeps events away from windows that are going. This must run on the
// constructing thread, since a window can be destroyed only by the thread that made it.
NativeUI::~NativeUI() {
    Unsubscribe(dispatcher_);
    requests_.reset();
    host_.reset();
}

const EventId* NativeUI::GetEventIds() const { return kNativeUiEvents; }

NativeDialog& NativeUI::GetHostDialog() { return *host_; }

HWND NativeUI::HostWindow() { return host_->GetWindow(); }

bool NativeUI::Publish(const Event& event) { return dispatcher_ && dispatcher_->Publish(event); }

bool NativeUI::ShowDialog(const std::wstring& name) {
    {
        std::lock_guard<std::mutex> guard(nameLock_);
        name_ = name;
    }
    const HWND host = HostWindow();
    // The host reads the name during the sent message only: a local copy
    // cannot be changed by another request meanwhile.
    const LRESULT shown = SendMessageW(host, kMsgShowDialog, reinterpret_cast<WPARAM>(name.c_str()), 0);
    // Posted after the sent request has returned, so the reload meets the dialog that was just
    // built. The result of ShowDialog depends on the host's answer alone.
    PostMessageW(host, kMsgDdxLoad, 0, 0);
    return shown == 1;
}

// Opens either a dialog or the folder picker. The picker's own name uses the browseProperty
// argument; for other names _BrowseProperty decides, and an empty value means an ordinary dialog.
// The picker path returns after the user has finished, the dialog path as soon as the message is
// queued.
bool NativeUI::SpawnDialog(const std::wstring& name, HWND owner, const std::wstring& browseProperty) {
    {
        std::lock_guard<std::mutex> guard(nameLock_);
        name_ = name;
    }
    if (!owner)
        owner = HostWindow();
    std::wstring property = name == kFolderPicker ? browseProperty
                                                  : (dbSupport_ ? dbSupport_->GetProperty(L"_BrowseProperty")
                                                                : std::wstring());
    if (!property.empty()) {
        // The dialog's own name, not the shared one: a ShowDialog while the
        // picker is open must not change whose Dialog row is read after it.
        BrowseFor(property, owner, name);
        // Emptied after use; otherwise the next spawned dialog would be taken for a browse request
        // too.
        Publish(Event(EventIds::SetPropertyVerbatim, L"_BrowseProperty", L""));
        return true;
    }
    // Posted: the receiver reads the name later, so it gets a copy of its
    // own, which it frees.
    wchar_t* copy = new wchar_t[name.size() + 1];
    wmemcpy(copy, name.c_str(), name.size() + 1);
    if (!PostMessageW(owner, kMsgSpawnDialog, reinterpret_cast<WPARAM>(copy), 0)) {
        // The message was not queued, so no receiver will free the copy.
        delete[] copy;
        return false;
    }
    return true;
}

bool NativeUI::Close() {
    SendMessageW(HostWindow(), kMsgQuit, 1, 0);
    return true;
}

void NativeUI::NotifyReady() {
    // The exchange lets only the first call publish, even when two threads arrive together.
    if (!readyPublished_.exchange(true))
        Publish(Event(EventIds::TwUiReady, ToValue(this)));
}

void NativeUI::EnableCancel(bool enable) { PostMessageW(HostWindow(), kMsgEnableCancel, enable ? 1 : 0, 0); }

// True only when the row exists and its bit is clear: Attributes 3 hides the places, 0x40003 keeps
// them, and a missing row or database hides nothing.
bool NativeUI::DirectoryComboHidesPinnedPlaces() {
    if (!dbSupport_)
        return false;
    static const wchar_t* const kColumns[] = {L"Attributes", nullptr};
    AttributesRow row;
    dbSupport_->ReadTable(L"Control", kColumns, nullptr, L"`Dialog_` = ? AND `Control` = ?", &row,
                          QueryParameters{L"BrowseDlg", L"DirectoryCombo"});
    return row.found && (row.attributes & kShowPinnedPlaces) == 0;
}

// On the UI thread the picker runs directly. Another thread blocks in SendMessageW until the
// picker closes, which keeps the request alive. An empty result means that nothing was chosen.
std::wstring NativeUI::RunPicker(PickerRequest& request) {
    if (GetCurrentThreadId() == uiThreadId_) {
        request.chosen = picker_(request.start, request.owner, request.title, request.okLabel, request.nameLabel,
                                 request.cancelLabel, request.hidePinnedPlaces);
        return request.chosen;
    }
    // Without a request window (or when the UI thread is gone) nothing is
    // chosen.
    if (requests_ && requests_->GetHwnd())
        SendMessageW(requests_->GetHwnd(), kMsgRunPicker, 0, reinterpret_cast<LPARAM>(&request));
    return request.chosen;
}

std::wstring NativeUI::RunBrowseDialog(const std::wstring& property, HWND owner) {
    std::wstring dialog;
    {
        // The lock covers the copy only. Held while the picker is open, it would block every
        // ShowDialog and SpawnDialog until the user had finished.
        std::lock_guard<std::mutex> guard(nameLock_);
        dialog = name_;
    }
    return BrowseFor(property, owner, dialog);
}

// Runs the picker as if it were a dialog: the created and end events are published around it
// whether or not a folder is chosen. property receives the path, and requested names the Dialog
// row whose default or Cancel control supplies the follow-up events.
std::wstring NativeUI::BrowseFor(const std::wstring& property, HWND owner, const std::wstring& requested) {
    Event created(EventIds::TwDialogCreated, kFolderPicker, L"");
    created.Value = 1;
    Publish(created);

    PickerRequest request;
    request.start = dbSupport_ ? dbSupport_->GetProperty(property) : std::wstring();
    request.owner = owner;
    request.title = TextOr(dbSupport_, L"BrowseFolderLocation", L"Location");
    request.okLabel = TextOr(dbSupport_, L"BrowseFolderSelectFolder", L"Select Folder");
    request.nameLabel = TextOr(dbSupport_, L"BrowseFolderName", L"Folder name:");
    request.cancelLabel = TextOr(dbSupport_, L"BrowseFolderCancel",
                                 dbSupport_ ? dbSupport_->GetProperty(L"ButtonText_Cancel") : std::wstring());
    // The Control table is read only on Vista or later; before that the flag is false.
    request.hidePinnedPlaces = GetNativeUiSeams().windowsVistaOrLater() && DirectoryComboHidesPinnedPlaces();
    const std::wstring chosen = RunPicker(request);

    const std::wstring dialog = requested.empty() ? std::wstring(kFolderPicker) : requested;
    DialogRecord record(dbSupport_);
    const bool hasRow = record.Load(dialog);
    EventPublisher publisher(dbSupport_, dispatcher_);
    if (!chosen.empty()) {
        // The path is stored before the default control's events are published, so that they work
        // with the new value. Without a row or a default control, SetTargetPath is published in
        // their place.
        Publish(Event(EventIds::SetPropertyVerbatim, property, chosen));
        if (hasRow && !record.GetControlDefault().empty())
            publisher.PublishControlEvents(dialog, record.GetControlDefault(), true);
        else
            Publish(Event(EventIds::SetTargetPath, property, L""));
    } else if (hasRow && !record.GetControlCancel().empty()) {
        publisher.PublishControlEvents(dialog, record.GetControlCancel(), true);
    }

    Event ended(EventIds::EndDialog, L"Return", kFolderPicker);
    ended.Value = 1;
    Publish(ended);
    // Comes last, so that the owner reloads its controls after the properties have changed.
    Publish(Event(EventIds::TwDdxLoad, ToValue(owner)));
    return chosen;
}

bool NativeUI::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwDestroyModal:
        // Posted, so the publishing thread does not wait for the dialog to end.
        PostMessageW(ToWindow(event.Value), kMsgEndDialog, 0, 0);
        return true;
    case EventIds::TwMsgBox: {
        HWND owner = ToWindow(event.Value);
        // A window that is gone (or none) gives the box to the host.
        if (!owner || !IsWindow(owner))
            owner = HostWindow();
        // The request borrows the event's strings and lives on this stack, so it must be sent and
        // not posted.
        const MessageBoxRequest request = {static_cast<UINT>(event.Param1), event.Arg1.c_str(), event.Arg2.c_str()};
        const LRESULT answer = SendMessageW(owner, kMsgMessageBox, reinterpret_cast<WPARAM>(&request), 0);
        Publish(Event(EventIds::TwSetWIRetCode, static_cast<int32_t>(answer)));
        return true;
    }
    case EventIds::TwEventNoStackHwnd:
        // The event's Value holds the id of the event to answer with; that answer carries the host
        // window in its own Value.
        Publish(Event(static_cast<EventId>(event.Value), ToValue(HostWindow())));
        return true;
    default:
        return false;
    }
}
