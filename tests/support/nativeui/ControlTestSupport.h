#pragma once
// Small controls for the control-base tests: a plain layer window that plays
// the dialog (it reflects its children's notifications as a dialog does), a
// control over an EDIT window on EditControlBase, a control over any other
// system window (STATIC, BUTTON) on NativeControl, a dispatcher that logs
// subscriptions, a stand-in for the session's event handler, and a guard for
// the UI-wide state.
#include "platform/ui/WindowBase.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/EditControlBase.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "stubs/setup/nativeui/UiState.h"
#include <windows.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace control_test {

// The dialog stand-in: an own-class layer window that reflects.
class TestDialogWindow : public WindowBase {
public:
    // A visible, not activated, bordered popup of the given client size at
    // (x, y); the title is not drawn.
    bool Open(int x, int y, int width, int height, const wchar_t* title);
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// A record made in code.
ControlRecordValues RecordValues(const std::wstring& dialog, const std::wstring& name, const std::wstring& type,
                                 int x, int y, int width, int height, int32_t attributes,
                                 const std::wstring& property = std::wstring(), const std::wstring& text = std::wstring());

// Over a system window of any class; notes what reaches it.
class TestWindowControl : public NativeControl {
public:
    TestWindowControl(ControlHost* host, NativeControl* parent, const wchar_t* className, DWORD style);

    void Create() override;
    void RemoveDefault() override { ++removeDefaultCalls; }
    bool HasText() override { return hasText; }
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Reflected messages (OCM_BASE and above) in arrival order.
    std::vector<MSG> reflected;
    int removeDefaultCalls = 0;
    bool hasText = true;

private:
    const wchar_t* className_;
    DWORD style_;
};

// Over an EDIT window: EN_CHANGE saves unless loading, as the plain edit
// family does; the line-break flag is set.
class TestEditControl : public EditControlBase {
public:
    TestEditControl(ControlHost* host, NativeControl* parent, DWORD style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP);

    void Create() override;
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    std::atomic<int> changes{0};

private:
    DWORD style_;
};

// Counts WM_SETTEXT that reach a window, as a second subclass.
class SetTextCounter : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_SETTEXT)
            ++count;
        return false;
    }
    std::atomic<int> count{0};
};

// Logs Subscribe and Unsubscribe calls (and still does them).
class SubscriptionLogDispatcher : public EventDispatcher {
public:
    struct Call {
        bool subscribe;
        EventId id;
        EventSubscriber* subscriber;
    };
    void Subscribe(EventId id, EventSubscriber* subscriber) override;
    void Unsubscribe(EventId id, EventSubscriber* subscriber) override;
    std::vector<Call> CallsOf(EventSubscriber* subscriber) const;
    void ClearLog();

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

// What the installer session's event handler does with 5048 and SetProperty:
// sets the property and publishes TwPropertyChanged for it. Records the
// events (id, Arg1, Arg2, thread) it got. An optional hook runs first.
class SessionStandIn : public EventSubscriber {
public:
    struct Seen {
        EventId id;
        std::wstring arg1;
        std::wstring arg2;
        DWORD thread;
    };
    SessionStandIn(EventDispatcher* dispatcher, MsiDbSupport* db);
    ~SessionStandIn() override;

    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"SessionStandIn"; }

    std::vector<Seen> GetSeen() const;
    size_t Count(EventId id) const;
    std::function<void(const Event&)> beforeSetting;

protected:
    const EventId* GetEventIds() const override;

private:
    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

// Keeps the UI-wide state for the scope and puts it back afterwards.
class ScopedUiState {
public:
    explicit ScopedUiState(const UiState& state) : saved_(GetUiState()) { SetUiState(state); }
    ~ScopedUiState() { SetUiState(saved_); }
    ScopedUiState(const ScopedUiState&) = delete;
    ScopedUiState& operator=(const ScopedUiState&) = delete;

private:
    UiState saved_;
};

// Serves the thread's messages until done() answers true or timeout passes;
// done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout = 5000);

// The whole window text.
std::wstring WindowText(HWND window);

// The 32-bit Value that names a dialog window in an event.
inline int32_t WindowValue(HWND window) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(window)); }

}  // namespace control_test
