// MessageLoop and MessageLoopRegistry, run on the test thread with posted
// messages and a hidden window of the layer.
#include "platform/ui/MessageLoop.h"

#include "platform/core/Exception.h"
#include "platform/ui/MessageLoopRegistry.h"
#include "platform/ui/WindowBase.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Posts messages to a hidden window, runs the loop on the test thread and compares the order in
// which filters, window and idle handlers were called. Everything is posted before Run, so the
// loop starts with a full queue; a posted kQuit, or PostQuitMessage from a handler, ends it with a
// known exit code. Hooks such as onWork, onIdle and onSee let a test act in the middle of the
// loop. The registry test runs no loop and only checks which thread finds which one.
constexpr UINT kWork = WM_APP;
constexpr UINT kQuit = WM_APP + 1;  // wParam: exit code
constexpr UINT kThrow = WM_APP + 2;
constexpr UINT_PTR kTimer = 1;

// A hidden window that notes the work it is given and ends the loop on kQuit.
class Target : public WindowBase {
public:
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        switch (message) {
        case kWork:
            // Runs before the entry is written, so the hook sees the state as the message arrives.
            if (onWork)
                onWork(wParam);
            log.push_back(L"dispatched:" + std::to_wstring(wParam));
            return true;
        case kQuit:
            PostQuitMessage(static_cast<int>(wParam));
            return true;
        case kThrow:
            // Leaves by an exception, so control does not run on into the timer case.
            TW_THROW(L"handler failed");
        case WM_TIMER:
            if (wParam == kTimer && onTimer) {
                // A timer repeats until it is killed; stopping it first makes onTimer run once.
                KillTimer(window, kTimer);
                onTimer();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    std::vector<std::wstring> log;
    std::function<void(WPARAM)> onWork;
    std::function<void()> onTimer;
};

class LoopFixture : public testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        ASSERT_TRUE(target_.Create(L"TwTestLoopTarget", nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP));
    }
    void TearDown() override {
        // The window goes before the last draining, so it cannot add messages afterwards.
        target_.DestroyWindow();
        DrainQueue();
    }
    void Post(UINT message, WPARAM wParam = 0) { ASSERT_TRUE(PostMessageW(target_, message, wParam, 0)); }

    MessageLoop loop_;
    Target target_;
};

class CountingIdle : public IdleHandler {
public:
    bool OnIdle() override {
        // Counted before the hook is called, so the first idle step passes 1.
        ++count;
        if (onIdle)
            onIdle(count);
        return true;
    }
    int count = 0;
    std::function<void(int)> onIdle;
};

TEST_F(LoopFixture, IdleHandlersRunOnceAfterABurstAndNotAfterMouseMovesPaintOrTheCaretTimer) {
    CountingIdle first;
    CountingIdle second;
    ASSERT_TRUE(loop_.AddIdleHandler(&first));
    ASSERT_TRUE(loop_.AddIdleHandler(&second));
    // The same handler is not taken twice, or its count would rise by two in each idle step.
    EXPECT_FALSE(loop_.AddIdleHandler(&first));

    std::vector<int> idleAtWork;
    // Notes how many idle steps had run when each message arrived; fifty zeros are expected.
    target_.onWork = [&](WPARAM) { idleAtWork.push_back(first.count); };
    for (int i = 0; i < 50; ++i)
        Post(kWork, static_cast<WPARAM>(i));
    int idleAtTimer = -1;
    first.onIdle = [&](int count) {
        // Only the first idle step posts. Otherwise a later one would post again and start another
        // timer.
        if (count != 1)
            return;
        // None of these re-arms the idle step. The timer fires only once the
        // queue is empty, long after they were handled.
        for (UINT message : {UINT(WM_MOUSEMOVE), UINT(WM_NCMOUSEMOVE), UINT(WM_PAINT), UINT(0x0118)})
            Post(message);
        SetTimer(target_, kTimer, 300, nullptr);
    };
    target_.onTimer = [&] {
        idleAtTimer = first.count;
        PostQuitMessage(4);
    };

    // The exit code is the one given to PostQuitMessage in the timer hook.
    EXPECT_EQ(4, loop_.Run());
    EXPECT_EQ(std::vector<int>(50, 0), idleAtWork) << "no idle step while the burst waits";
    EXPECT_EQ(1, idleAtTimer);
    EXPECT_EQ(1, first.count) << "WM_QUIT was waiting after the timer";
    EXPECT_EQ(1, second.count);
}

// Notes the work messages it sees as "<name>:<wParam>" and takes those in take.
class NamedFilter : public MessageFilter {
public:
    // The log is held by reference. All filters and the window write to the same one, so its order
    // is the real order of the calls.
    NamedFilter(std::vector<std::wstring>& log, std::wstring name, std::vector<WPARAM> take)
        : log_(log), name_(std::move(name)), take_(std::move(take)) {}
    bool PreTranslateMessage(MSG* message) override {
        if (message->message != kWork)
            return false;
        // Written before the hook runs, so a filter that throws still leaves its entry, as C:6
        // shows.
        log_.push_back(name_ + L":" + std::to_wstring(message->wParam));
        if (onSee)
            onSee(message->wParam);
        for (WPARAM taken : take_)
            if (taken == message->wParam)
                return true;
        return false;
    }
    std::function<void(WPARAM)> onSee;

private:
    std::vector<std::wstring>& log_;
    std::wstring name_;
    std::vector<WPARAM> take_;
};

TEST_F(LoopFixture, TheNewestFilterSeesFirstAndATakenMessageGoesNoFurther) {
    RecordingCrashReportHook hook;
    // Exceptions caught by the loop are reported to this hook, where the test can count them. The
    // hook is declared first because it must outlive the registration.
    ScopedCrashReportHook scoped(&hook);
    std::vector<std::wstring>& log = target_.log;
    NamedFilter oldest(log, L"A", {});
    NamedFilter middle(log, L"B", {2});
    NamedFilter newest(log, L"C", {1});
    // Added from oldest to newest; the loop asks them in the opposite order, so C sees each
    // message first.
    for (MessageFilter* filter : {&oldest, &middle, &newest})
        ASSERT_TRUE(loop_.AddMessageFilter(filter));
    newest.onSee = [&](WPARAM wParam) {
        if (wParam == 4) {
            // C is being asked at this moment and B would be next. The walk must then go on to A
            // without skipping it or touching B.
            EXPECT_TRUE(loop_.RemoveMessageFilter(&middle));  // during the walk
        }
        if (wParam == 6)
            throw std::runtime_error("filter failed");
    };
    for (WPARAM wParam : {1, 2, 3, 4, 5, 6, 7})
        Post(kWork, wParam);
    Post(kThrow);
    Post(kWork, 8);
    Post(kQuit, 9);

    // Reaching code 9 shows that neither the throwing filter nor the throwing window handler ended
    // the loop.
    EXPECT_EQ(9, loop_.Run());
    EXPECT_EQ((std::vector<std::wstring>{
                  L"C:1",                                   // taken by the newest
                  L"C:2", L"B:2",                           // taken by the middle one
                  L"C:3", L"B:3", L"A:3", L"dispatched:3",  // taken by none
                  L"C:4", L"A:4", L"dispatched:4",          // the middle one removed meanwhile
                  L"C:5", L"A:5", L"dispatched:5",
                  L"C:6",                                   // a throwing filter takes it
                  L"C:7", L"A:7", L"dispatched:7",
                  L"C:8", L"A:8", L"dispatched:8",          // after a throwing window handler
              }),
              log);
    ASSERT_EQ(2u, hook.presented.size());
    EXPECT_EQ(L"EXCEPTION_STD", hook.presented[0].kindName);
    EXPECT_NE(std::wstring::npos, hook.presented[1].details.find(L"handler failed"));
    // It was removed while message 4 was handled, so there is nothing left to remove.
    EXPECT_FALSE(loop_.RemoveMessageFilter(&middle));
    EXPECT_TRUE(loop_.RemoveMessageFilter(&newest));
}

TEST(MessageLoopRegistryTest, EachThreadFindsItsOwnLoopAndOthersFindItByThreadId) {
    EXPECT_EQ(nullptr, MessageLoopRegistry::GetMessageLoop());
    MessageLoop mine;
    ASSERT_TRUE(MessageLoopRegistry::AddMessageLoop(&mine));
    MessageLoop another;
    // The refused loop must not replace the first, which the next line checks.
    EXPECT_FALSE(MessageLoopRegistry::AddMessageLoop(&another)) << "one loop a thread";
    EXPECT_EQ(&mine, MessageLoopRegistry::GetMessageLoop());

    const DWORD self = GetCurrentThreadId();
    constexpr int kThreads = 8;
    // Sized once and never changed, so the addresses given to the registry stay valid.
    std::vector<MessageLoop> loops(kThreads);
    // Each thread writes its own element and the values are read after the joins, so no lock is
    // needed.
    std::vector<int> found(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is copied, since the loop variable moves on while the thread runs; the rest is
        // shared by reference.
        threads.emplace_back([&, i] {
            // Every round adds and removes. An entry left behind would make the next add fail, as
            // a thread may have only one loop.
            for (int round = 0; round < 200; ++round) {
                const bool added = MessageLoopRegistry::AddMessageLoop(&loops[i]);
                const bool own = MessageLoopRegistry::GetMessageLoop() == &loops[i];
                // Looks up the main thread's loop from here while other threads change the
                // registry; that entry stays in place until after the joins.
                const bool other = MessageLoopRegistry::GetMessageLoop(self) == &mine;
                const bool removed = MessageLoopRegistry::RemoveMessageLoop();
                if (added && own && other && removed && !MessageLoopRegistry::GetMessageLoop())
                    ++found[i];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 200), found);

    EXPECT_TRUE(MessageLoopRegistry::RemoveMessageLoop());
    // Only the first removal finds an entry; after it, the lookup by thread id finds none either.
    EXPECT_FALSE(MessageLoopRegistry::RemoveMessageLoop());
    EXPECT_EQ(nullptr, MessageLoopRegistry::GetMessageLoop(self));
    EXPECT_FALSE(MessageLoopRegistry::AddMessageLoop(nullptr));
}

}  // namespace
