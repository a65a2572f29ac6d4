// EnsureCosting against a recording dispatcher: what each CostingComplete
// value publishes and in which order, and a caller that owns windows whose
// DoAction waits for a thread sending to those windows.
#include "stubs/setup/controls/EnsureCosting.h"
#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Seen {
    EventId id;
    int32_t value;
    std::wstring arg1;
    std::wstring arg2;
    DWORD thread;
};

// Records 5047, DoAction and 5059; an optional hook runs on DoAction.
class CostingRecorder : public EventSubscriber {
public:
    explicit CostingRecorder(EventDispatcher* dispatcher) : dispatcher_(dispatcher) { Subscribe(dispatcher_); }
    ~CostingRecorder() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            seen_.push_back(Seen{event.Id, event.Value, event.Arg1, event.Arg2, GetCurrentThreadId()});
        }
        if (event.Id == EventIds::DoAction && onDoAction)
            onDoAction();
        return true;
    }
    std::wstring GetName() const override { return L"CostingRecorder"; }
    std::vector<Seen> GetSeen() const {
        std::lock_guard<std::mutex> lock(lock_);
        return seen_;
    }
    std::function<void()> onDoAction;

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::FilesInUseAutoIgnore, EventIds::DoAction, EventIds::CostsChanged, 0};
        return ids;
    }

private:
    EventDispatcher* dispatcher_;
    mutable std::mutex lock_;
    std::vector<Seen> seen_;
};

void ExpectCostingOrder(const std::vector<Seen>& seen) {
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(EventIds::FilesInUseAutoIgnore, seen[0].id);
    EXPECT_EQ(1, seen[0].value);
    EXPECT_EQ(EventIds::DoAction, seen[1].id);
    EXPECT_EQ(L"InstallValidate", seen[1].arg1);
    EXPECT_EQ(L"", seen[1].arg2);
    EXPECT_EQ(EventIds::FilesInUseAutoIgnore, seen[2].id);
    EXPECT_EQ(0, seen[2].value);
    EXPECT_EQ(EventIds::CostsChanged, seen[3].id);
}

}  // namespace

TEST(EnsureCostingTest, OnlyACompletedCostingPublishesNothing) {
    const struct {
        const wchar_t* value;
        bool runs;
    } rows[] = {{L"1", false}, {L"", true}, {L"0", true}, {L" 1", true}, {L"10", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.value)));
        EventDispatcher dispatcher;
        CostingRecorder recorder(&dispatcher);
        ForwardingDbSupport db;
        db.properties[L"CostingComplete"] = row.value;
        // On a thread without windows the events come on the calling thread.
        std::vector<Seen> seen;
        std::thread caller([&] {
            EnsureCosting(&db, &dispatcher);
            seen = recorder.GetSeen();
            for (const Seen& one : seen)
                EXPECT_EQ(GetCurrentThreadId(), one.thread);
        });
        caller.join();
        if (row.runs)
            ExpectCostingOrder(seen);
        else
            EXPECT_TRUE(seen.empty());
    }
}

TEST(EnsureCostingTest, ACallerWithWindowsServesWhatTheInstallerThreadSendsMeanwhile) {
    // This thread owns a window; the action's wait needs a message that
    // another thread sends to it, as the installer thread does to a mapped
    // text while InstallValidate runs.
    control_test::TestDialogWindow window;
    ASSERT_TRUE(window.Open(20, 20, 100, 60, L"Costing"));
    ASSERT_TRUE(CallingThreadOwnsWindows());
    EventDispatcher dispatcher;
    CostingRecorder recorder(&dispatcher);
    ForwardingDbSupport db;
    db.properties[L"CostingComplete"] = L"0";
    bool served = false;
    recorder.onDoAction = [&window, &served] {
        std::thread installer([&window, &served] {
            DWORD_PTR answer = 0;
            served = SendMessageTimeoutW(window.GetHwnd(), WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer) != 0;
        });
        installer.join();
    };
    EnsureCosting(&db, &dispatcher);
    EXPECT_TRUE(served);
    const std::vector<Seen> seen = recorder.GetSeen();
    ExpectCostingOrder(seen);
    for (const Seen& one : seen)
        EXPECT_NE(GetCurrentThreadId(), one.thread);

    // A publication's exception reaches the caller.
    recorder.onDoAction = [] { throw std::runtime_error("action failed"); };
    EXPECT_THROW(EnsureCosting(&db, &dispatcher), std::runtime_error);
    window.DestroyWindow();
}
