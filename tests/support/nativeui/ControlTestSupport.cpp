#include "tests/support/nativeui/ControlTestSupport.h"

#include "platform/ui/ReflectNotifications.h"
#include "platform/ui/WindowMessages.h"

namespace control_test {

bool TestDialogWindow::Open(int x, int y, int width, int height, const wchar_t* title) {
    const DWORD style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    // width and height mean the client area, while x and y place the outer corner. With a border
    // of 1 pixel, 300x200 grows to (-1,-1)-(301,201), a window of 302x202.
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    RECT where = {x, y, x + frame.right - frame.left, y + frame.bottom - frame.top};
    if (!Create(L"TwControlTestDialog", nullptr, where, title, style))
        return false;
    // Wine hands activated or captioned windows to the window manager, and
    // without one under Xvfb their hiding waits 2 s (measured): no caption,
    // no activation.
    ShowWindow(GetHwnd(), SW_SHOWNOACTIVATE);
    return true;
}

bool TestDialogWindow::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result) {
    return ReflectNotifications(window, message, wParam, lParam, result);
}

ControlRecordValues RecordValues(const std::wstring& dialog, const std::wstring& name, const std::wstring& type,
                                 int x, int y, int width, int height, int32_t attributes,
                                 const std::wstring& property, const std::wstring& text) {
    // Fields without a parameter keep whatever ControlRecordValues gives them.
    ControlRecordValues values;
    values.dialog = dialog;
    values.name = name;
    values.type = type;
    values.x = x;
    values.y = y;
    values.width = width;
    values.height = height;
    values.attributes = attributes;
    values.property = property;
    values.text = text;
    return values;
}

TestWindowControl::TestWindowControl(ControlHost* host, NativeControl* parent, const wchar_t* className, DWORD style)
    : NativeControl(host, parent), className_(className), style_(style) {}

// The window takes the control's text as it is at this call, so text meant for creation has to be
// set before.
void TestWindowControl::Create() { CreateSystemWindow(className_, GetText().c_str(), style_, 0); }

bool TestWindowControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT& result) {
    // Reflected messages are the original number plus OCM_BASE, and system messages lie below
    // WM_USER, which gives the range.
    if (message >= OCM_BASE && message < OCM_BASE + WM_USER)
        reflected.push_back(MSG{window, message, wParam, lParam, 0, {}});
    // A recorded message still takes its normal way, so recording does not change how the control
    // behaves.
    return NativeControl::ProcessWindowMessage(window, message, wParam, lParam, result);
}

TestEditControl::TestEditControl(ControlHost* host, NativeControl* parent, DWORD style)
    : EditControlBase(host, parent), style_(style) {
    SetLineBreakFlag(true);
}

void TestEditControl::Create() { CreateSystemWindow(L"EDIT", L"", style_, WS_EX_CLIENTEDGE); }

bool TestEditControl::ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    // The notification code is in the high word of wParam. The counter rises for each EN_CHANGE,
    // whatever SaveUnlessLoading then does, and returning true keeps the message from the base
    // class.
    if (message == OCM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        ++changes;
        SaveUnlessLoading();
        result = 0;
        return true;
    }
    return EditControlBase::ProcessWindowMessage(window, message, wParam, lParam, result);
}

void SubscriptionLogDispatcher::Subscribe(EventId id, EventSubscriber* subscriber) {
    {
        // The inner block drops the lock before the base class is called, so nothing in the base
        // runs while the log is locked. The entry is written first and therefore precedes any
        // effect of the subscription.
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(Call{true, id, subscriber});
    }
    EventDispatcher::Subscribe(id, subscriber);
}

void SubscriptionLogDispatcher::Unsubscribe(EventId id, EventSubscriber* subscriber) {
    {
        // Logged ahead of the base call as in Subscribe, so both kinds of entries share one order.
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(Call{false, id, subscriber});
    }
    EventDispatcher::Unsubscribe(id, subscriber);
}

// Gives a copy in call order, so a test can check that subscriptions and their removals pair up
// while other threads go on logging.
std::vector<SubscriptionLogDispatcher::Call> SubscriptionLogDispatcher::CallsOf(EventSubscriber* subscriber) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Call> result;
    for (const Call& call : calls_) {
        if (call.subscriber == subscriber)
            result.push_back(call);
    }
    return result;
}

void SubscriptionLogDispatcher::ClearLog() {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
}

SessionStandIn::SessionStandIn(EventDispatcher* dispatcher, MsiDbSupport* db) : dispatcher_(dispatcher), db_(db) {
    // Events can arrive from here on. The dispatcher must outlive this object, because the
    // destructor unsubscribes through the same pointer.
    Subscribe(dispatcher_);
}

SessionStandIn::~SessionStandIn() { Unsubscribe(dispatcher_); }

const EventId* SessionStandIn::GetEventIds() const {
    // The zero ends the list; the array is static because the caller gets a pointer to it.
    static const EventId ids[] = {EventIds::SetPropertyVerbatim, EventIds::SetProperty, 0};
    return ids;
}

bool SessionStandIn::OnEvent(const Event& event) {
    {
        // The lock covers only the record. The mutex is not recursive, so a hook or a subscriber
        // that calls GetSeen or Count on this thread would deadlock if it were still held.
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(Seen{event.Id, event.Arg1, event.Arg2, GetCurrentThreadId()});
    }
    // The hook runs on the publishing thread while the property still has its old value, so a test
    // can look at that state or delay the change.
    if (beforeSetting)
        beforeSetting(event);
    db_->SetProperty(event.Arg1, event.Arg2);
    // Published after the value is stored, so subscribers that read the property on this event
    // find the new one.
    dispatcher_->Publish(Event(EventIds::TwPropertyChanged, event.Arg1));
    return true;
}

std::vector<SessionStandIn::Seen> SessionStandIn::GetSeen() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made before the guard is released, so the caller can walk it freely.
    return seen_;
}

size_t SessionStandIn::Count(EventId id) const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const Seen& seen : seen_) {
        if (seen.id == id)
            ++count;
    }
    return count;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeout) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // The queue is emptied before done() is asked, so effects of posted messages count. It
        // also has to be empty before the wait below, which does not wake for messages already
        // seen by an earlier peek.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const DWORD spent = GetTickCount() - start;
        // The time-out is tested only after a full round of messages, so a timeout of 0 still
        // pumps once.
        if (spent >= timeout)
            return done();
        // Wakes for any message, sent ones included; 20 ms for conditions
        // that another thread changes without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One character more than the length, for the null that GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    // The length asked for first may exceed the text really copied, so the copied count decides; a
    // failed or empty read gives an empty string.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

}  // namespace control_test
