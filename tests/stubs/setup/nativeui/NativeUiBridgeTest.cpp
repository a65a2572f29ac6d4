// The bridge with a real dispatcher, a real session and the real UI thread:
// starting the UI on its own thread or on a lent one, stopping it on both
// paths, the failures of a start, and the UI state it loads.
#include <windows.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/MessageLoopRegistry.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/NativeDialog.h"
#include "stubs/setup/nativeui/NativeUI.h"
#include "stubs/setup/nativeui/NativeUiBridge.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/stubs/setup/nativeui/NativeUiTestRig.h"
#include "tests/support/nativeui/ImageTestSupport.h"

namespace {

using nativeui_test::Recorder;
using nativeui_test::Seen;

// Drives NativeUiBridge by publishing events to a dispatcher and checks the answers, the events a
// recorder saw, the thread that owns the host window and the global UI state. BridgeRig wires
// package, dispatcher, recorder and bridge together; in Lent mode the recorder also answers
// RequestUiHost and, on RunUiHost, wakes a Lender thread that calls RunUi. The parameterised tests
// send one script through both thread modes. Teardown order matters: the bridge has to end its UI
// before the Lender waits for the thread running it.
constexpr DWORD kLimit = 20000;

enum class ThreadMode { Own, Lent };

std::string ModeName(ThreadMode mode) { return mode == ThreadMode::Own ? "own thread" : "lent thread"; }

// A thread that runs the bridge's UI once the session's 5049 asks for it,
// as the waiting thread of the two-thread mode does.
class Lender {
public:
    // withLoop: the thread has a message loop of its own already, so the
    // host dialog cannot run there.
    Lender(NativeUiBridge& bridge, bool withLoop) : bridge_(bridge), withLoop_(withLoop) {
        // Started in the constructor's body, when the members Proc reads (go_, done_, withLoop_)
        // are initialised; in the initialiser list the thread could run ahead of them, and the
        // default of threadId_ could overwrite the id written here.
        thread_.Reset(CreateThread(nullptr, 0, &Lender::Proc, this, 0, &threadId_));
    }
    ~Lender() {
        // Set before the event, so that a thread still waiting for Go wakes, sees done_ and leaves
        // without touching bridge_. A thread already in RunUi is not stopped by this; its UI has
        // to end by other means, or the wait below runs to kLimit.
        done_ = true;
        SetEvent(go_.Get());
        WaitForSingleObject(thread_.Get(), kLimit);
    }
    void Go() { SetEvent(go_.Get()); }
    DWORD ThreadId() const { return threadId_; }
    HANDLE Thread() const { return thread_.Get(); }
    // RunUi was called (it may still run).
    bool Entered() const { return entered_; }

private:
    static DWORD WINAPI Proc(void* argument) {
        auto* self = static_cast<Lender*>(argument);
        WaitForSingleObject(self->go_.Get(), INFINITE);
        if (self->done_)
            return 0;
        MessageLoop loop;
        if (self->withLoop_)
            MessageLoopRegistry::AddMessageLoop(&loop);
        // Set before the call, so a RunUi that fails at once still counts as entered; the
        // failed-start test relies on that.
        self->entered_ = true;
        self->bridge_.RunUi();
        if (self->withLoop_)
            MessageLoopRegistry::RemoveMessageLoop();
        return 0;
    }

    NativeUiBridge& bridge_;
    bool withLoop_;
    std::atomic<bool> done_{false};
    std::atomic<bool> entered_{false};
    ScopedHandle go_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle thread_;
    DWORD threadId_ = 0;
};

// A real session with the shared rows, a dispatcher with the event names, a
// recorder (subscribed first) and the bridge.
struct BridgeRig {
    // The recorder subscribes before the bridge. In Lent mode its RunUiHost action does no more
    // than set the lender's event and return true, so the publisher is not held while the UI runs
    // on the other thread.
    explicit BridgeRig(ThreadMode mode = ThreadMode::Own, bool lenderHasLoop = false) {
        // EXPECT because a constructor cannot use ASSERT, which returns a value-less failure from
        // the function; set-up goes on after a failure here.
        EXPECT_TRUE(nativeui_test::AddBrowseRows(package) && package.Open());
        dispatcher.LoadEventNames();
        recorder = std::make_unique<Recorder>(&dispatcher);
        bridge = std::make_unique<NativeUiBridge>(&dispatcher, package.Db());
        bridge->Subscribe(&dispatcher);
        if (mode == ThreadMode::Lent) {
            lender = std::make_unique<Lender>(*bridge, lenderHasLoop);
            recorder->Answer(EventIds::RequestUiHost, true);
            recorder->Act(EventIds::RunUiHost, [this](const Event&) {
                lender->Go();
                return true;
            });
        }
    }
    // The order is explicit because the members' reverse order would destroy the lender first, and
    // it would wait for a thread whose UI still runs. The recorder goes last: its action uses the
    // lender, and events may come while the UI ends. The bridge may be null already if a test has
    // destroyed it.
    ~BridgeRig() {
        if (bridge)
            bridge->Unsubscribe(&dispatcher);
        bridge.reset();
        lender.reset();
        recorder.reset();
    }

    bool Publish(EventId id, const std::wstring& arg1 = std::wstring(), int32_t value = 0) {
        Event event(id, arg1);
        event.Value = value;
        return dispatcher.Publish(event);
    }
    HWND Host() {
        NativeUI* ui = bridge->GetUi();
        return ui ? ui->GetHostDialog().GetWindow() : nullptr;
    }

    UiTestPackage package;
    EventDispatcher dispatcher;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<NativeUiBridge> bridge;
    std::unique_ptr<Lender> lender;
};

bool IsProcessEventSignalled(const wchar_t* suffix) {
    // A missing event gives a null handle and so false; the zero timeout asks for the present
    // state without waiting.
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, MakeProcessName(suffix).c_str()));
    return event && WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

// The requests that need a running UI, each answering false without one.
void ExpectRequestsRefused(BridgeRig& rig) {
    EXPECT_FALSE(rig.Publish(EventIds::TwCreateSpawnDialog, L"Second"));
    EXPECT_FALSE(rig.Publish(EventIds::TwBrowseDialog, L"INSTALLDIR"));
    EXPECT_FALSE(rig.Publish(EventIds::TwCancelShow, std::wstring(), 1));
    EXPECT_FALSE(rig.Publish(EventIds::SessionOpened));
}

class NativeUiBridgeModes : public testing::TestWithParam<ThreadMode> {};

// The script is: requests refused, first ShowDialog, a second one on the running UI, stop,
// requests refused again, a second stop. The publishes come from the test thread, so each
// assertion right after one also checks that the bridge had finished that step before it answered.
TEST_P(NativeUiBridgeModes, TheFirstShowDialogStartsTheUiAndTwStopUiEndsIt) {
    SCOPED_TRACE(ModeName(GetParam()));
    BridgeRig rig(GetParam());
    NativeUiBridge& bridge = *rig.bridge;

    ExpectRequestsRefused(rig);
    EXPECT_TRUE(rig.recorder->Of(EventIds::RequestUiHost).empty()) << "only ShowDialog starts the UI";

    ASSERT_TRUE(rig.Publish(EventIds::ShowDialog, L"Welcome"));
    NativeUI* ui = bridge.GetUi();
    ASSERT_NE(nullptr, ui);
    const auto ready = rig.recorder->Of(EventIds::TwUiReady);
    ASSERT_EQ(1u, ready.size());
    // Event values are 32 bits wide, so in a 64-bit build this compares the low half of the UI's
    // address.
    EXPECT_EQ(static_cast<int32_t>(reinterpret_cast<intptr_t>(ui)), ready[0].value);
    EXPECT_TRUE(IsProcessEventSignalled(L"_uis_evt"));
    EXPECT_EQ(1u, rig.recorder->Of(EventIds::RequestUiHost).size());
    // Both modes ask with RequestUiHost once, but the rig has it answered true in Lent mode alone,
    // and the RunUiHost request follows just there.
    EXPECT_EQ(GetParam() == ThreadMode::Lent ? 1u : 0u, rig.recorder->Of(EventIds::RunUiHost).size());

    const HWND host = rig.Host();
    ASSERT_TRUE(IsWindow(host));
    const DWORD uiThread = GetWindowThreadProcessId(host, nullptr);
    if (GetParam() == ThreadMode::Own) {
        ASSERT_NE(nullptr, bridge.GetUiThread());
        EXPECT_EQ(GetThreadId(bridge.GetUiThread()), uiThread);
    } else {
        EXPECT_EQ(nullptr, bridge.GetUiThread());
        EXPECT_EQ(rig.lender->ThreadId(), uiThread);
    }
    EXPECT_EQ(uiThread, ready[0].thread);
    nativeui_test::SnapOtherThreadWindow(host, GetParam() == ThreadMode::Own ? L"bridge_host_own" : L"bridge_host_lent");

    // The second request goes straight to the running UI.
    EXPECT_TRUE(rig.Publish(EventIds::ShowDialog, L"Second"));
    EXPECT_EQ(ui, bridge.GetUi());
    EXPECT_EQ(1u, rig.recorder->Of(EventIds::RequestUiHost).size());
    EXPECT_EQ(1u, rig.recorder->Of(EventIds::TwUiReady).size());
    EXPECT_EQ(host, rig.Host());
    EXPECT_TRUE(rig.Publish(EventIds::SessionOpened));
    EXPECT_TRUE(rig.Publish(EventIds::TwCancelShow, std::wstring(), 0));

    // The bridge's handle may go with the stop, so a duplicate is taken first; it stays valid and
    // still reports the thread's end. In Lent mode GetUiThread is null and ownThread stays empty.
    ScopedHandle ownThread;
    if (bridge.GetUiThread()) {
        HANDLE copy = nullptr;
        DuplicateHandle(GetCurrentProcess(), bridge.GetUiThread(), GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
        ownThread.Reset(copy);
    }
    EXPECT_TRUE(rig.Publish(EventIds::TwStopUI));
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(nullptr, bridge.GetUi());
    if (GetParam() == ThreadMode::Own) {
        // Zero timeout: the bridge's own thread must have exited by the time TwStopUI returns. The
        // lent thread below gets kLimit, since after RunUi it still has to leave Proc.
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(ownThread.Get(), 0));
    } else {
        // The lent thread's run has ended when TwStopUI returns.
        EXPECT_TRUE(rig.lender->Entered());
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(rig.lender->Thread(), kLimit));
    }
    ExpectRequestsRefused(rig);
    // A stopped UI needs nothing more.
    EXPECT_TRUE(rig.Publish(EventIds::TwStopUI));
}

TEST_P(NativeUiBridgeModes, DestroyingTheBridgeEndsAUiThatStillRuns) {
    SCOPED_TRACE(ModeName(GetParam()));
    BridgeRig rig(GetParam());
    ASSERT_TRUE(rig.Publish(EventIds::ShowDialog, L"Welcome"));
    const HWND host = rig.Host();
    ASSERT_TRUE(IsWindow(host));
    HANDLE uiThread = nullptr;
    // Duplicated before the bridge is destroyed, for its own thread handle cannot be read from it
    // afterwards.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(),
                                GetParam() == ThreadMode::Own ? rig.bridge->GetUiThread() : rig.lender->Thread(),
                                GetCurrentProcess(), &uiThread, SYNCHRONIZE, FALSE, 0));
    ScopedHandle thread(uiThread);

    // No terminate message: the run's end stops the UI itself.
    rig.bridge->Unsubscribe(&rig.dispatcher);
    // Unsubscribing first keeps the dispatcher from calling a destroyed bridge. The reset leaves
    // the pointer null, which makes the rig's destructor skip its own Unsubscribe.
    rig.bridge.reset();
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread.Get(), kLimit));
    EXPECT_EQ(nullptr, GetUiState().dispatcher) << "the UI state goes with the bridge";
}

// The session lends its waiting thread once: a UI started again after the
// lent run has ended gets the bridge's own thread instead of waiting for a
// lender that is gone.
TEST(NativeUiBridgeRestart, AUiStartedAgainAfterTheLentRunTakesItsOwnThread) {
    BridgeRig rig(ThreadMode::Lent);
    ASSERT_TRUE(rig.Publish(EventIds::ShowDialog, L"Welcome"));
    EXPECT_EQ(rig.lender->ThreadId(), GetWindowThreadProcessId(rig.Host(), nullptr));
    ASSERT_TRUE(rig.Publish(EventIds::TwStopUI));
    // Waits until the lender has left Proc, so the next ShowDialog meets a thread that can no
    // longer serve a RunUi.
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(rig.lender->Thread(), kLimit));

    ASSERT_TRUE(rig.Publish(EventIds::ShowDialog, L"Second"));
    ASSERT_NE(nullptr, rig.bridge->GetUiThread());
    EXPECT_EQ(GetThreadId(rig.bridge->GetUiThread()), GetWindowThreadProcessId(rig.Host(), nullptr));
    // Both counts stay at 1 across two starts while TwUiReady reaches 2: the second start does not
    // even ask for a host thread.
    EXPECT_EQ(1u, rig.recorder->Of(EventIds::RequestUiHost).size());
    EXPECT_EQ(1u, rig.recorder->Of(EventIds::RunUiHost).size());
    EXPECT_EQ(2u, rig.recorder->Of(EventIds::TwUiReady).size());
    EXPECT_TRUE(rig.Publish(EventIds::TwStopUI));
    EXPECT_EQ(nullptr, rig.bridge->GetUi());
}

INSTANTIATE_TEST_SUITE_P(NativeUiBridge, NativeUiBridgeModes, testing::Values(ThreadMode::Own, ThreadMode::Lent));

// Two ways for a lent start to fail. In the first the RunUiHost action is replaced by one that
// returns false, so the lender is not woken; in the second it is woken and enters RunUi, but its
// thread has a registered loop. That is why Entered is expected to equal lenderHasLoop.
TEST(NativeUiBridgeStart, AUiThatCannotStartGivesFalseAtOnce) {
    struct Case {
        const char* name;
        bool answerRunUiHost;
        bool lenderHasLoop;
    };
    const Case cases[] = {
        {"nobody answers 5049", false, false},
        {"the lent thread cannot run the host", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig(ThreadMode::Lent, c.lenderHasLoop);
        if (!c.answerRunUiHost)
            rig.recorder->Act(EventIds::RunUiHost, [](const Event&) { return false; });
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(rig.Publish(EventIds::ShowDialog, L"Welcome"));
        // The bound is half of kLimit, so a start that sat out a long wait for its UI fails here
        // even though it answers false.
        EXPECT_LT(GetTickCount64() - start, 10000u);
        EXPECT_EQ(nullptr, rig.bridge->GetUi());
        EXPECT_EQ(nullptr, rig.bridge->GetUiThread());
        EXPECT_TRUE(rig.recorder->Of(EventIds::TwUiReady).empty());
        EXPECT_EQ(c.lenderHasLoop, rig.lender->Entered());
        ExpectRequestsRefused(rig);
    }
}

// The start-up extraction and the loaders' flags, through LoadCaches.
TEST(NativeUiBridgeCaches, LoadCachesFillsTheUiStateAndExtractsSmallStreams) {
    struct Case {
        const char* name;
        bool conditionRows;
    };
    const Case cases[] = {{"without ControlCondition rows", false}, {"with a ControlCondition row", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiTestPackage package;
        ASSERT_TRUE(package.AddStandardRows());
        // Created in both cases, so that hasControlConditions is shown to follow the rows and not
        // the table's existence.
        ASSERT_TRUE(package.Execute(L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)"));
        if (c.conditionRows) {
            ASSERT_TRUE(package.Insert(L"ControlCondition", {L"Dialog_", L"Control_", L"Action", L"Condition"},
                                       {L"Welcome", L"Next", L"Disable", L"X=1"}));
        }
        // The two streams sit on either side of the size limit: 512000 bytes is still extracted at
        // start, 512001 is left until a control asks for it.
        ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"},
                                   {L"BridgeAtStart", UiValue::MakeStream(std::vector<uint8_t>(512000, 7))}));
        ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"},
                                   {L"BridgeOnDemand", UiValue::MakeStream(std::vector<uint8_t>(512001, 8))}));
        ASSERT_TRUE(package.Open());
        EventDispatcher dispatcher;
        {
            // The inner block ends the bridge before the last check, while the dispatcher and
            // package it uses are still alive.
            NativeUiBridge bridge(&dispatcher, package.Db());
            bridge.LoadCaches();
            EXPECT_EQ(&dispatcher, GetUiState().dispatcher);
            EXPECT_EQ(package.Db(), GetUiState().dbSupport);
            EXPECT_EQ(package.Db(), GetUiState().binaryDbSupport);
            EXPECT_EQ(c.conditionRows, GetUiState().hasControlConditions);
            EXPECT_FALSE(GetUiState().hasEventMappings);

            const std::wstring folder = BinaryFileCache::Instance().GetFolder();
            ASSERT_FALSE(folder.empty());
            WIN32_FILE_ATTRIBUTE_DATA small = {};
            ASSERT_TRUE(GetFileAttributesExW((folder + L"\\BridgeAtStart").c_str(), GetFileExInfoStandard, &small));
            EXPECT_EQ(512000u, small.nFileSizeLow);
            if (c.conditionRows) {
                // Asked for by a control: extracted then.
                EXPECT_EQ(folder + L"\\BridgeOnDemand", GetBinaryFilePath(L"BridgeOnDemand"));
            } else {
                // Checked in the case without rows, where nothing has asked for the large stream;
                // the other case requests it and so would create the file.
                EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\BridgeOnDemand").c_str()));
            }
        }
        EXPECT_EQ(nullptr, GetUiState().dispatcher);
    }
}

}  // namespace
