#pragma once
// The installer thread's end of the native user interface. The session
// builds one bridge per run and subscribes it; the installer thread then asks
// for dialogs by publishing events, which the bridge hands to the UI thread's
// NativeUI. The first ShowDialog starts the UI: the UI-wide state is filled,
// a UI thread is found (the session lends one through 5050/5049, or the
// bridge starts its own) and the bridge waits until the UI reports ready.
//
// Threads: OnEvent runs on the publishing thread; TwUiReady arrives on the
// UI thread. The NativeUI is used by other threads only between Acquire and
// Release, and the UI thread waits for those uses to end before it destroys
// it, so a request racing the UI's end answers false instead of reaching a
// freed object.
#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include <windows.h>
#include <atomic>
#include <mutex>

class EventDispatcher;
class MsiDbSupport;
class NativeUI;

class NativeUiBridge : public EventSubscriber {
public:
    // dispatcher and dbSupport are not owned and outlive the bridge.
    NativeUiBridge(EventDispatcher* dispatcher, MsiDbSupport* dbSupport);
    // Stops a UI that still runs (StopUi), then closes the handles.
    ~NativeUiBridge() override;
    NativeUiBridge(const NativeUiBridge&) = delete;
    NativeUiBridge& operator=(const NativeUiBridge&) = delete;

    // Fills the UI-wide state (SetUiState, then the condition and mapping
    // loaders) and extracts the Binary streams of at most 512000 bytes.
    void LoadCaches();
    // Starts the UI and waits until it is ready. True once the NativeUI is
    // known; false when no UI thread could be had (5049 not answered, the
    // thread not created) or the UI thread's run ended before it was ready.
    bool Start();
    // The UI thread's whole work, on the bridge's own thread or on a thread
    // the session lends: COM (STA) for the thread, a NativeUI and its host
    // dialog's loop; the NativeUI is destroyed when the loop ends. 0.
    DWORD RunUi();
    // TwStopUI: ends a UI that still runs. Own thread: Close, then wait for
    // the thread. Lent thread: the taskbar progress is released, then Close,
    // then wait for the lent run to end. Nothing when no UI runs. False when
    // a wait failed.
    bool StopUi();
    // StopUi, then closes the ready event and the own thread's handle and
    // clears the UI-wide state that this bridge filled.
    void CloseHandles();

    // The running NativeUI (known from TwUiReady until its run ends), or null.
    NativeUI* GetUi();
    // The bridge's own UI thread, or null (lent thread, none started).
    HANDLE GetUiThread() const { return uiThread_.Get(); }
    // Manual-reset event, signalled when a UI run (own or lent thread) has
    // ended and reset when the next one starts; not signalled before the
    // first. The handle lives as long as the bridge.
    HANDLE GetRunEndedEvent() const { return runEnded_.Get(); }

    // TwUiReady, ShowDialog, TwCreateSpawnDialog, TwBrowseDialog,
    // TwCancelShow, TwStopUI, 5066 (true while a UI is known); others false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"NativeUiBridge"; }

protected:
    const EventId* GetEventIds() const override;

private:
    // One use of the NativeUI from another thread (Acquire ... Release).
    class UiUse;

    static DWORD WINAPI UiThreadProc(void* bridge);
    // The NativeUI for one use from another thread, or null; every non-null
    // answer is followed by one Release.
    NativeUI* Acquire();
    void Release();
    // On the UI thread at the end of its run: forgets the NativeUI and waits
    // (serving sent messages) until no other thread uses it.
    void Retire();
    // Waits, serving sent messages, for the ready event or the end of the
    // UI's run (thread or lent-run event).
    bool WaitForReady(HANDLE ended);

    EventDispatcher* dispatcher_;
    MsiDbSupport* dbSupport_;
    ScopedHandle readyEvent_;
    // Empty when the UI runs on a lent thread.
    ScopedHandle uiThread_;
    // Set at the end of every RunUi; reset by Start.
    ScopedHandle runEnded_;
    // Signalled while no other thread uses the NativeUI.
    ScopedHandle unused_;
    bool filledUiState_ = false;
    // A lent run has ended: the session lends its thread once, so a later
    // start takes the bridge's own thread.
    std::atomic<bool> lentRunEnded_{false};
    std::atomic<bool> lentRun_{false};
    // The thread inside RunUi, 0 outside.
    std::atomic<DWORD> uiThreadId_{0};

    std::mutex startLock_;
    std::mutex lock_;
    NativeUI* ui_ = nullptr;
    int uses_ = 0;
};
