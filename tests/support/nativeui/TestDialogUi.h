#pragma once
// A stand-in for the native UI in whole-run tests: a UI thread running the
// window layer's MessageLoop that answers the session's dialog requests with
// plain layer windows carrying the test controls of TestFlowControls, built
// from the package's Dialog and Control rows through the control factory.
//
// ShowDialog (3001, sent to the UI thread): the dialog's window is opened
// and its controls built (record, Create, Init, Show, SubscribeEvents); a
// Modal dialog publishes TwDialogCreated (Arg1 the name, Value the window)
// and then, from a posted message, TwDdxLoad for its window, as the host
// window does. TwDestroyModal (5021) for the window: posted to the UI
// thread, which notes the controls' visibility, unsubscribes and destroys
// them and the window, and publishes 5060. TwStartPublishing and
// TwStopPublishing set and clear the busy flag; TwStopUI runs onStopUi.
//
// One dialog at a time (a new ShowDialog replaces the shown one).
#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include <windows.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class EventDispatcher;
class MsiDbSupport;

namespace flow_test {

class TestDialogUi : public EventSubscriber, public ControlHost {
public:
    // Both borrowed; they outlive the UI.
    TestDialogUi(EventDispatcher* dispatcher, MsiDbSupport* db);
    // Stop.
    ~TestDialogUi() override;
    TestDialogUi(const TestDialogUi&) = delete;
    TestDialogUi& operator=(const TestDialogUi&) = delete;

    // Starts the UI thread and subscribes; false when the thread or its
    // request window cannot be made.
    bool Start();
    // Unsubscribes, destroys what is still shown and ends the UI thread.
    void Stop();

    // Waits until the dialog of that name is shown and its controls have
    // loaded their values (after its TwDdxLoad); false after timeout ms.
    bool WaitForDialog(const std::wstring& name, DWORD timeout);
    // The shown dialog's window, or null.
    HWND GetDialogWindow() const { return dialogWindow_.load(); }
    // The window of the shown dialog's control of that name, or null.
    HWND FindControlWindow(const std::wstring& name) const;
    // The shown dialog's control of that name, or null. Used on other
    // threads only while the dialog is up.
    NativeControl* FindControl(const std::wstring& name) const;
    // Per control of the last ended dialog: whether its window was visible
    // when the dialog ended.
    std::map<std::wstring, bool> GetVisibilityAtEnd() const;
    // How many dialogs were shown, and how many ended.
    int GetShownCount() const { return shownCount_.load(); }
    int GetEndedCount() const { return endedCount_.load(); }

    // Runs on the publishing thread of TwStopUI (the installer thread, while
    // the session is still open).
    std::function<void()> onStopUi;

    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"TestDialogUi"; }

    // ControlHost.
    HWND GetWindow() override { return dialogWindow_.load(); }
    MsiDbSupport* GetDbSupport() override { return db_; }
    EventDispatcher* GetDispatcher() override { return dispatcher_; }
    TextStyleCache* GetTextStyleCache() override { return nullptr; }
    BackgroundBrushCache* GetBackgroundBrushCache() override { return nullptr; }
    bool IsBusy() override { return busy_.load(); }
    bool IsModal() override { return false; }
    NativeControl* GetDefaultControl() override { return nullptr; }
    void AddBackgroundWindow(NativeControl*) override {}
    void SetCaptionElement(VisualElement*) override {}
    bool AddAccelerator(BYTE, WORD, WORD, HWND) override { return false; }
    ControlTableReader* AddTableReader() override;
    CollapsibleGroups* GetCollapsibleGroups() override { return nullptr; }
    void ShowBalloonTip(NativeControl*, const std::wstring&, const std::wstring&, int) override {}

    // The UI thread's work; public for its request window.
    void ShowDialogOnUiThread(const std::wstring& name);
    void LoadValuesOnUiThread();
    void EndDialogOnUiThread();

protected:
    const EventId* GetEventIds() const override;

private:
    class RequestWindow;
    static DWORD WINAPI UiThreadProc(void* ui);
    void RunUiThread();
    bool Publish(const Event& event);

    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    ScopedHandle thread_;
    ScopedHandle ready_;
    std::atomic<HWND> requestWindow_{nullptr};
    std::atomic<bool> subscribed_{false};
    std::atomic<bool> busy_{false};
    std::atomic<int> shownCount_{0};
    std::atomic<int> endedCount_{0};

    // UI thread only, except what the lock guards.
    std::unique_ptr<control_test::TestDialogWindow> dialog_;
    std::atomic<HWND> dialogWindow_{nullptr};
    ControlTableReader reader_;
    std::vector<std::unique_ptr<ControlTableReader>> extraReaders_;
    std::vector<std::unique_ptr<NativeControl>> controls_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::wstring loadedDialog_;
    std::map<std::wstring, NativeControl*> byName_;
    std::map<std::wstring, bool> visibilityAtEnd_;
};

}  // namespace flow_test
