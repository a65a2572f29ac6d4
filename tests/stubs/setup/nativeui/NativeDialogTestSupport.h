#pragma once
// What the dialog-window tests share: small controls over system windows
// that count what the dialog does to them, the creator lookup that lets the
// factory build them, a subscriber that records the dialog's events, the
// test package with the dialogs, a pump through a registered message loop
// and the screenshot folder.
#include "platform/ui/MessageLoop.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/nativeui/ControlCreators.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <windows.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace dialog_test {

// BUTTON (id 0, tab stop): counts clicks (BN_CLICKED, Click) and
// accelerator commands; MakeDefault takes BS_DEFPUSHBUTTON when enabled.
// A Property of "F5" registers F5 as its accelerator.
class CountingButton : public NativeControl {
public:
    CountingButton(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}
    void Create() override;
    void Click() override { ++clicks; }
    bool MakeDefault(bool takeFocus) override;
    void RemoveDefault() override;
    void OnFocus(HWND focusWindow) override;
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    std::atomic<int> clicks{0};
    std::atomic<int> acceleratorCommands{0};
};

// A control over a system window of a fixed class and style.
class PlainControl : public NativeControl {
public:
    PlainControl(ControlHost* host, NativeControl* parent, const wchar_t* className, DWORD style, bool staysHidden)
        : NativeControl(host, parent), className_(className), style_(style), staysHidden_(staysHidden) {}
    void Create() override;
    bool StaysHidden() override { return staysHidden_; }

private:
    const wchar_t* className_;
    DWORD style_;
    bool staysHidden_;
};

// A STATIC that is drawn see-through over a background and counts its
// redraws.
class TransparentControl : public PlainControl {
public:
    TransparentControl(ControlHost* host, NativeControl* parent)
        : PlainControl(host, parent, L"STATIC", SS_LEFT, false) {}
    bool IsTransparent() override { return true; }
    void Redraw() override { ++redraws; }
    std::atomic<int> redraws{0};
};

// Its Create throws.
class ThrowingControl : public NativeControl {
public:
    ThrowingControl(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}
    void Create() override;
};

// A STATIC container that reads the dialog "Page" through an extra reader
// of its host, so that Page's controls whose Parent names it are built
// inside it.
class PageContainer : public NativeControl {
public:
    PageContainer(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}
    void Create() override;
    void AddChild(NativeControl* child) override { children.push_back(child); }
    std::vector<NativeControl*> children;
};

// PushButton -> CountingButton, Edit -> single-line EDIT, ScrollableText ->
// multi-line EDIT without ES_WANTRETURN, Text -> STATIC, RadioButtonGroup ->
// a STATIC that stays hidden, GroupBox -> PageContainer, Bitmap -> STATIC,
// Icon -> TransparentControl, CheckBox -> ThrowingControl.
ControlCreator LookupDialogTestCreator(ControlClass controlClass);

// Records the events the dialog publishes (5006, 5007, 5033, 5035, 5060,
// 5065); TwIsFinalDialog answers isFinal.
class EventRecorder : public EventSubscriber {
public:
    struct Seen {
        EventId id;
        std::wstring arg1;
        int32_t value;
    };
    explicit EventRecorder(EventDispatcher* dispatcher);
    ~EventRecorder() override;
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"EventRecorder"; }
    std::vector<Seen> Events() const;
    std::vector<Seen> EventsOf(EventId id) const;
    void Clear();
    // Waits (serving sent messages) until an event of the id was seen.
    bool WaitFor(EventId id, DWORD timeout) const;
    std::atomic<bool> isFinal{false};

protected:
    const EventId* GetEventIds() const override;

private:
    EventDispatcher* dispatcher_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

// The dialogs of the tests (see NativeDialogTestSupport.cpp); ProductName
// "Probe Product".
bool AddDialogTestRows(UiTestPackage& package);

// Serves the thread's messages for the time, posted ones through the loop's
// filters first (as MessageLoop::Run does).
void PumpThroughLoop(MessageLoop& loop, DWORD milliseconds);
// Pumps until the predicate holds or the time is up.
template <class Predicate>
bool PumpUntil(MessageLoop& loop, DWORD timeout, Predicate predicate) {
    const ULONGLONG end = GetTickCount64() + timeout;
    while (!predicate()) {
        if (GetTickCount64() > end)
            return false;
        PumpThroughLoop(loop, 10);
    }
    return true;
}

// <build>\ui-shots\dialogs\<name>.png, the folders created.
std::wstring DialogShotPath(const wchar_t* name);

std::wstring WindowText(HWND window);
HWND FindChildByText(HWND parent, const std::wstring& text);

}  // namespace dialog_test
