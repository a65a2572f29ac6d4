/*
 * Runs test dialogs on a UI thread of its own. Dispatcher events arrive in OnEvent on the
 * publishing thread, which turns the dialog requests into messages for a hidden request window;
 * the handlers behind that window build, load and end the dialog on the UI thread. Start
 * subscribes once the request window exists, and Stop unsubscribes before it ends the thread.
 * Other threads look at the dialog through atomics, and through the maps and the loaded name that
 * lock_ guards.
 */
#include "tests/support/nativeui/TestDialogUi.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/MessageLoopRegistry.h"
#include "platform/ui/WindowBase.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/support/nativeui/TestFlowControls.h"

namespace flow_test {

namespace {

// The UI thread's requests (test-private numbers).
constexpr UINT kShowDialog = WM_APP + 1;  // wParam: const std::wstring* name; sent
constexpr UINT kLoadValues = WM_APP + 2;  // posted after a dialog is built
constexpr UINT kEndDialog = WM_APP + 3;   // lParam: the window value the session ended
constexpr UINT kQuit = WM_APP + 4;

// Bits tested in the Attributes of a Dialog row and of a Control row. The value 3 has both set, so
// such a dialog counts as modal and such a control is shown.
constexpr int32_t kDialogModal = 0x2;
constexpr int32_t kControlVisible = 0x1;
constexpr int kDialogLeft = 80;
constexpr int kDialogTop = 80;

}  // namespace

// A message-only window of the UI thread through which other threads reach it.
class TestDialogUi::RequestWindow : public WindowBase {
public:
    explicit RequestWindow(TestDialogUi* ui) : ui_(ui) {}

    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case kShowDialog:
            ui_->ShowDialogOnUiThread(*reinterpret_cast<const std::wstring*>(wParam));
            result = 1;
            return true;
        case kLoadValues:
            ui_->LoadValuesOnUiThread();
            return true;
        case kEndDialog:
            // The request was posted, so another dialog may have replaced the meant one by now.
            // Only a matching window value ends the shown dialog; a late request is dropped.
            if (static_cast<int32_t>(lParam) == control_test::WindowValue(ui_->GetDialogWindow()))
                ui_->EndDialogOnUiThread();
            return true;
        case kQuit:
            ui_->EndDialogOnUiThread();
            PostQuitMessage(0);
            return true;
        default:
            return false;
        }
    }

private:
    TestDialogUi* ui_;
};

TestDialogUi::TestDialogUi(EventDispatcher* dispatcher, MsiDbSupport* db)
    : dispatcher_(dispatcher), db_(db), reader_(db) {}

TestDialogUi::~TestDialogUi() { Stop(); }

const EventId* TestDialogUi::GetEventIds() const {
    static const EventId ids[] = {EventIds::ShowDialog,        EventIds::TwDestroyModal, EventIds::TwStartPublishing,
                                  EventIds::TwStopPublishing, EventIds::TwStopUI,       0};
    return ids;
}

bool TestDialogUi::Start() {
    ready_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    thread_.Reset(StartThread(&TestDialogUi::UiThreadProc, this));
    if (!thread_)
        return false;
    // Waiting for the thread as well keeps Start from hanging when the thread ends before it sets
    // the event. Which handle woke it does not matter, as requestWindow_ tells whether the start
    // worked.
    HANDLE waits[] = {ready_.Get(), thread_.Get()};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (!requestWindow_.load()) {
        Stop();
        return false;
    }
    // Subscribed last, so that no ShowDialog event arrives before there is a request window to
    // take it.
    EventSubscriber::Subscribe(dispatcher_);
    subscribed_ = true;
    return true;
}

void TestDialogUi::Stop() {
    if (subscribed_.exchange(false))
        EventSubscriber::Unsubscribe(dispatcher_);
    if (!thread_)
        return;
    if (HWND window = requestWindow_.load())
        PostMessageW(window, kQuit, 0, 0);
    // Stop must not run on the UI thread, which would then wait for its own end.
    WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
}

DWORD WINAPI TestDialogUi::UiThreadProc(void* ui) {
    try {
        static_cast<TestDialogUi*>(ui)->RunUiThread();
    } TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}

void TestDialogUi::RunUiThread() {
    MessageLoop loop;
    MessageLoopRegistry::AddMessageLoop(&loop);
    RequestWindow requests(this);
    const RECT none = {};
    if (requests.Create(L"TwFlowTestUiRequests", HWND_MESSAGE, none, L"", 0))
        requestWindow_ = requests.GetHwnd();
    // Set even when the window could not be made; Start then wakes, finds requestWindow_ null and
    // gives up.
    SetEvent(ready_.Get());
    if (requestWindow_.load())
        loop.Run();
    EndDialogOnUiThread();
    requestWindow_ = nullptr;
    requests.DestroyWindow();
    MessageLoopRegistry::RemoveMessageLoop();
}

bool TestDialogUi::Publish(const Event& event) { return dispatcher_ ? dispatcher_->Publish(event) : false; }

bool TestDialogUi::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::ShowDialog: {
        HWND requests = requestWindow_.load();
        if (!requests)
            return false;
        // Sent, as the native UI does: the session goes on once the window exists.
        const std::wstring name = event.Arg1;
        // The call returns only when the UI thread has handled the message, so the pointer to the
        // local name stays valid throughout.
        SendMessageW(requests, kShowDialog, reinterpret_cast<WPARAM>(&name), 0);
        return true;
    }
    case EventIds::TwDestroyModal: {
        HWND shown = dialogWindow_.load();
        if (!shown || event.Value != control_test::WindowValue(shown))
            return false;
        // Posted, so the publishing thread does not wait for the teardown. The window value
        // travels along and is compared again on arrival.
        PostMessageW(requestWindow_.load(), kEndDialog, 0, event.Value);
        return true;
    }
    case EventIds::TwStartPublishing:
        busy_ = true;
        return true;
    case EventIds::TwStopPublishing:
        busy_ = false;
        return true;
    case EventIds::TwStopUI:
        if (onStopUi)
            onStopUi();
        return true;
    default:
        return false;
    }
}

void TestDialogUi::ShowDialogOnUiThread(const std::wstring& name) {
    // The host window shows one dialog after the other.
    if (dialog_)
        EndDialogOnUiThread();
    DialogRecord record(db_);
    if (!record.Load(name))
        return;
    RECT size = {0, 0, record.GetWidth(), record.GetHeight()};
    ScaleInstallerRect(size);
    auto window = std::make_unique<control_test::TestDialogWindow>();
    if (!window->Open(kDialogLeft, kDialogTop, size.right, size.bottom, record.GetTitle().c_str()))
        return;
    // From here GetWindow answers with this window, which the controls built below get when they
    // ask their host for it.
    dialog_ = std::move(window);
    dialogWindow_ = dialog_->GetHwnd();
    if (record.GetAttributes() & kDialogModal) {
        Event created(EventIds::TwDialogCreated, name);
        created.Value = control_test::WindowValue(dialog_->GetHwnd());
        Publish(created);
    }

    // The controls are given pointers to the records of reader_, so it must keep its rows until
    // the controls are gone.
    reader_.Load(record);
    for (ControlRecord* row : reader_.GetChain()) {
        std::unique_ptr<NativeControl> control = ControlFactory::CreateControl(row, this, nullptr, &LookupFlowCreator);
        if (!control)
            continue;
        control->SetRecord(row);
        control->Create();
        if (HWND own = control->GetWindow())
            SendMessageW(own, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        control->Init();
        if (row->GetAttributes() & kControlVisible)
            control->Show(true);
        controls_.push_back(std::move(control));
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& control : controls_)
            byName_[control->GetRecord()->GetName()] = control.get();
    }
    // Subscribed in a second pass, when all controls exist and can be found by name.
    for (const auto& control : controls_)
        control->SubscribeEvents();
    ++shownCount_;
    // As the host window's reload request: the controls read their
    // properties once they all exist.
    PostMessageW(requestWindow_.load(), kLoadValues, 0, 0);
}

void TestDialogUi::LoadValuesOnUiThread() {
    HWND window = dialogWindow_.load();
    if (!window)
        return;
    Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(window)));
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::lock_guard<std::mutex> guard(lock_);
    // The name comes from the first record of the chain. Without one it stays empty, and a
    // WaitForDialog for that dialog runs into its timeout.
    loadedDialog_ = reader_.GetChain().empty() ? std::wstring() : reader_.GetChain().front()->GetDialog();
    changed_.notify_all();
}

void TestDialogUi::EndDialogOnUiThread() {
    if (!dialog_)
        return;
    // Taken first, while the control windows still exist. The map is filled outside the lock,
    // which is then held only for the handover.
    std::map<std::wstring, bool> visible;
    for (const auto& control : controls_)
        visible[control->GetRecord()->GetName()] = control->IsVisible();
    // Every control leaves the dispatcher before any is freed.
    for (const auto& control : controls_)
        control->UnsubscribeEvents();
    {
        std::lock_guard<std::mutex> guard(lock_);
        byName_.clear();
        loadedDialog_.clear();
        visibilityAtEnd_ = visible;
    }
    // Controls go before the records they point to, and the window goes last. byName_ is already
    // empty, so FindControl can no longer hand out a freed control.
    controls_.clear();
    reader_.Clear();
    extraReaders_.clear();
    dialogWindow_ = nullptr;
    dialog_->DestroyWindow();
    dialog_.reset();
    ++endedCount_;
    // Published last, so a subscriber that looks back sees no dialog and the raised count.
    Publish(Event(EventIds::ModalDialogClosed));
}

bool TestDialogUi::WaitForDialog(const std::wstring& name, DWORD timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is tested before the first wait too, so a dialog loaded earlier returns at
    // once. Calling this on the UI thread would hold up the very load it waits for.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeout), [&] { return loadedDialog_ == name; });
}

NativeControl* TestDialogUi::FindControl(const std::wstring& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

HWND TestDialogUi::FindControlWindow(const std::wstring& name) const {
    NativeControl* control = FindControl(name);
    return control ? control->GetWindow() : nullptr;
}

std::map<std::wstring, bool> TestDialogUi::GetVisibilityAtEnd() const {
    std::lock_guard<std::mutex> guard(lock_);
    return visibilityAtEnd_;
}

ControlTableReader* TestDialogUi::AddTableReader() {
    extraReaders_.push_back(std::make_unique<ControlTableReader>(db_));
    return extraReaders_.back().get();
}

}  // namespace flow_test
