#include "stubs/setup/nativeui/NativeUiBridge.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/GdiScopes.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/NativeDialog.h"
#include "stubs/setup/nativeui/NativeUI.h"
#include "stubs/setup/nativeui/UiState.h"

namespace {

const EventId kBridgeEvents[] = {
    EventIds::TwUiReady, EventIds::ShowDialog,   EventIds::TwBrowseDialog, EventIds::TwCreateSpawnDialog,
    EventIds::TwStopUI,  EventIds::TwCancelShow, EventIds::SessionOpened,  0,
};

// The NativeUI travels in TwUiReady's 32-bit Value.
static_assert(sizeof(void*) == sizeof(int32_t), "a pointer must fit an event Value");

HANDLE CreateManualEvent(const wchar_t* name, bool signalled) {
    HANDLE event = CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, name);
    // A name left open by an earlier run of this process keeps its state.
    if (event && name && !signalled)
        ResetEvent(event);
    return event;
}

bool IsStillRunning(HANDLE thread) {
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

}  // namespace

NativeUiBridge::NativeUiBridge(EventDispatcher* dispatcher, MsiDbSupport* dbSupport)
    : dispatcher_(dispatcher),
      dbSupport_(dbSupport),
      runEnded_(CreateManualEvent(nullptr, false)),
      unused_(CreateManualEvent(nullptr, true)) {}

NativeUiBridge::~NativeUiBridge() {
    CloseHandles();
    // Normally done by the run already; a second removal does nothing.
    Unsubscribe(dispatcher_);
}

const EventId* NativeUiBridge::GetEventIds() const { return kBridgeEvents; }

void NativeUiBridge::LoadCaches() {
    UiState state;
    state.dispatcher = dispatcher_;
    state.dbSupport = dbSupport_;
    state.binaryDbSupport = dbSupport_;
    SetUiState(state);
    filledUiState_ = true;
    LoadControlConditions(dbSupport_);
    LoadEventMappings(dbSupport_);
    ExtractBinaryFilesAtStart();
}

bool NativeUiBridge::Start() {
    LoadCaches();
    readyEvent_.Reset(CreateManualEvent(MakeProcessName(L"_uis_evt").c_str(), false));
    if (!readyEvent_)
        return false;
    // Kept for the bridge's life: others wait on it (GetRunEndedEvent).
    if (!runEnded_)
        return false;
    ResetEvent(runEnded_.Get());

    // The session lends its waiting thread once per run; a UI started again
    // after that lent run ended gets the bridge's own thread.
    if (!lentRunEnded_ && dispatcher_ && dispatcher_->Publish(Event(EventIds::RequestUiHost))) {
        lentRun_ = true;
        // Nobody to run the UI: waiting would never end.
        if (!dispatcher_->Publish(Event(EventIds::RunUiHost))) {
            lentRun_ = false;
            return false;
        }
        return WaitForReady(runEnded_.Get());
    }
    lentRun_ = false;
    uiThread_.Reset(StartThread(&NativeUiBridge::UiThreadProc, this));
    if (!uiThread_)
        return false;
    return WaitForReady(uiThread_.Get());
}

bool NativeUiBridge::WaitForReady(HANDLE ended) {
    const HANDLE waits[] = {readyEvent_.Get(), ended};
    const DWORD woken = WaitServingMessages(waits, 2, INFINITE);
    if (woken != WAIT_OBJECT_0)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    return ui_ != nullptr;
}

DWORD WINAPI NativeUiBridge::UiThreadProc(void* bridge) {
    return static_cast<NativeUiBridge*>(bridge)->RunUi();
}

DWORD NativeUiBridge::RunUi() {
    // Forgets the NativeUI before it is destroyed, on every way out.
    struct RetireOnExit {
        NativeUiBridge& bridge;
        ~RetireOnExit() { bridge.Retire(); }
    };
    {
        // The folder pickers need an STA; a thread already in another
        // apartment keeps it (the pickers then fail and answer nothing).
        ScopedComInit com(COINIT_APARTMENTTHREADED);
        uiThreadId_ = GetCurrentThreadId();
        try {
            NativeUI ui(dispatcher_, dbSupport_);
            RetireOnExit retire{*this};
            ui.GetHostDialog().Run(GetActiveWindow());
        }
        TW_CATCH_AND_PRESENT(nullptr)
    }
    uiThreadId_ = 0;
    if (lentRun_)
        lentRunEnded_ = true;
    SetEvent(runEnded_.Get());
    return 0;
}

NativeUI* NativeUiBridge::Acquire() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!ui_)
        return nullptr;
    if (uses_++ == 0)
        ResetEvent(unused_.Get());
    return ui_;
}

void NativeUiBridge::Release() {
    std::lock_guard<std::mutex> guard(lock_);
    if (--uses_ == 0)
        SetEvent(unused_.Get());
}

void NativeUiBridge::Retire() {
    bool inUse;
    {
        std::lock_guard<std::mutex> guard(lock_);
        ui_ = nullptr;
        inUse = uses_ > 0;
    }
    // A user may be inside a SendMessage to this thread: keep serving it.
    if (inUse) {
        const HANDLE unused = unused_.Get();
        WaitServingMessages(&unused, 1, INFINITE);
    }
}

NativeUI* NativeUiBridge::GetUi() {
    std::lock_guard<std::mutex> guard(lock_);
    return ui_;
}

class NativeUiBridge::UiUse {
public:
    explicit UiUse(NativeUiBridge& bridge) : bridge_(bridge), ui_(bridge.Acquire()) {}
    ~UiUse() {
        if (ui_)
            bridge_.Release();
    }
    UiUse(const UiUse&) = delete;
    UiUse& operator=(const UiUse&) = delete;

    NativeUI* Get() const { return ui_; }

private:
    NativeUiBridge& bridge_;
    NativeUI* ui_;
};

bool NativeUiBridge::StopUi() {
    const bool onUiThread = uiThreadId_.load() == GetCurrentThreadId();
    if (uiThread_) {
        if (!IsStillRunning(uiThread_.Get()))
            return true;
        {
            UiUse use(*this);
            if (use.Get())
                use.Get()->Close();
        }
        // TwStopUI published on the UI thread itself: its loop ends after it.
        if (onUiThread)
            return true;
        const HANDLE thread = uiThread_.Get();
        return WaitServingMessages(&thread, 1, INFINITE) == WAIT_OBJECT_0;
    }
    {
        UiUse use(*this);
        if (!use.Get())
            return true;
        ReleaseTaskbarProgress();
        use.Get()->Close();
    }
    // The lent run still destroys its NativeUI: wait for that to end.
    if (onUiThread || !runEnded_)
        return true;
    const HANDLE ended = runEnded_.Get();
    return WaitServingMessages(&ended, 1, INFINITE) == WAIT_OBJECT_0;
}

void NativeUiBridge::CloseHandles() {
    StopUi();
    readyEvent_.Reset();
    uiThread_.Reset();
    if (filledUiState_ && GetUiState().dispatcher == dispatcher_)
        ClearUiState();
    filledUiState_ = false;
}

bool NativeUiBridge::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwUiReady: {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ui_ = reinterpret_cast<NativeUI*>(static_cast<intptr_t>(event.Value));
        }
        SetEvent(readyEvent_.Get());
        return true;
    }
    case EventIds::ShowDialog: {
        if (!GetUi()) {
            // Two first requests at once start one UI.
            std::lock_guard<std::mutex> starting(startLock_);
            if (!GetUi() && !Start())
                return false;
        }
        UiUse use(*this);
        return use.Get() && use.Get()->ShowDialog(event.Arg1);
    }
    case EventIds::TwCreateSpawnDialog: {
        UiUse use(*this);
        return use.Get() && use.Get()->SpawnDialog(event.Arg1, reinterpret_cast<HWND>(static_cast<intptr_t>(event.Value)),
                                                   std::wstring());
    }
    case EventIds::TwBrowseDialog: {
        UiUse use(*this);
        return use.Get() && use.Get()->SpawnDialog(L"TwPredefOpen", nullptr, event.Arg1);
    }
    case EventIds::TwCancelShow: {
        UiUse use(*this);
        if (!use.Get())
            return false;
        use.Get()->EnableCancel(event.Value != 0);
        return true;
    }
    case EventIds::TwStopUI:
        return StopUi();
    case EventIds::SessionOpened:
        return GetUi() != nullptr;
    default:
        return false;
    }
}
