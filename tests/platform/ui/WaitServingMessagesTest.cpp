// The UI-thread wait: other threads' SendMessage gets through while it waits;
// posted messages stay queued.
#include "platform/ui/WaitServingMessages.h"

#include "platform/core/Holders.h"
#include "platform/ui/WindowBase.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr UINT kAsk = WM_APP;
constexpr UINT kLater = WM_APP + 1;

// Answers kAsk with 0x55 and notes the thread that handled it.
class Answering : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message != kAsk)
            return false;
        // A window's messages run on the thread that created it, so this must be the waiting
        // thread and not the sender.
        handledOn = GetCurrentThreadId();
        result = 0x55;
        return true;
    }
    DWORD handledOn = 0;
};

TEST(WaitServingMessagesTest, AnotherThreadsSendMessageGetsThroughWhilePostedMessagesWait) {
    DrainQueue();
    Answering window;
    ASSERT_TRUE(window.Create(L"TwTestAnswering", nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP));
    // Queued before the wait starts: the wait must neither end because of it nor take it out.
    ASSERT_TRUE(PostMessageW(window, kLater, 0, 0));
    ScopedHandle unrelated(CreateEventW(nullptr, TRUE, FALSE, nullptr));

    bool sent = false;
    DWORD_PTR answer = 0;
    HWND target = window;
    std::thread sender([&] {
        // Within a time far below what a blocked SendMessage takes.
        sent = SendMessageTimeoutW(target, kAsk, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
        SetEvent(unrelated.Get());
    });
    HANDLE handles[] = {nullptr, unrelated.Get()};
    // Stays unsignalled in first place, so the expected result is WAIT_OBJECT_0 + 1 and the index
    // is tested too.
    ScopedHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    handles[0] = never.Get();
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitServingMessages(handles, 2, 10000));
    // The sender writes sent and answer, so they are read only after it has ended.
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(0x55u, answer);
    EXPECT_EQ(GetCurrentThreadId(), window.handledOn);
    MSG later;
    EXPECT_TRUE(PeekMessageW(&later, window, kLater, kLater, PM_REMOVE)) << "posted messages are left queued";
    window.DestroyWindow();
}

TEST(WaitServingMessagesTest, TimesOutAndRefusesBadArguments) {
    const DWORD start = GetTickCount();
    // Without handles only the timeout can end the wait. The limit of 5000 ms for a 50 ms wait
    // leaves room for a slow machine.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitServingMessages(nullptr, 0, 50));
    EXPECT_LT(GetTickCount() - start, 5000u);
    HANDLE handles[MAXIMUM_WAIT_OBJECTS] = {};
    // A wait that also watches the message queue needs one of the 64 places for it, so 63 handles
    // are the most it can take.
    EXPECT_EQ(WAIT_FAILED, WaitServingMessages(handles, MAXIMUM_WAIT_OBJECTS, 0));
    EXPECT_EQ(WAIT_FAILED, WaitServingMessages(nullptr, 1, 0));
    // Created signalled, so even an INFINITE wait returns at once.
    ScopedHandle set(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    HANDLE one = set.Get();
    EXPECT_EQ(WAIT_OBJECT_0, WaitServingMessages(&one, 1, INFINITE));
}

}  // namespace
