// Unsubscribing waits for the subscriber's calls in flight on other threads,
// so that it can be freed right after; it serves sent messages meanwhile and
// never waits for a call of its own thread.
#include "stubs/setup/eventsystem/EventDispatcher.h"

#include <windows.h>
#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"

namespace {

constexpr DWORD kLimit = 10000;

class BlockingSubscriber : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        ++calls;
        if (body)
            body(event);
        finished = true;
        return true;
    }
    std::wstring GetName() const override { return L"BlockingSubscriber"; }

    std::function<void(const Event&)> body;
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
};

ScopedHandle NewEvent() { return ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// Runs body on a helper thread; false (the thread is stopped) when it did
// not end within the limit, as a deadlocked one does not.
bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP)
        return 42;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(DispatcherUnsubscribeWaitTest, WaitsForACallInFlightOnAnotherThread) {
    EventDispatcher dispatcher;
    BlockingSubscriber subscriber;
    ScopedHandle entered = NewEvent();
    ScopedHandle release = NewEvent();
    subscriber.body = [&](const Event&) {
        SetEvent(entered.Get());
        WaitForSingleObject(release.Get(), kLimit);
    };
    dispatcher.Subscribe(EventIds::ActionText, &subscriber);
    std::thread publisher([&] { dispatcher.Publish(Event(EventIds::ActionText)); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), kLimit));

    std::thread releaser([&] {
        Sleep(200);
        SetEvent(release.Get());
    });
    const DWORD start = GetTickCount();
    dispatcher.Unsubscribe(EventIds::ActionText, &subscriber);
    const DWORD waited = GetTickCount() - start;
    // The call had ended when Unsubscribe returned.
    EXPECT_TRUE(subscriber.finished);
    EXPECT_GE(waited, 150u);
    releaser.join();
    publisher.join();

    // Removed: later publications do not reach it.
    EXPECT_FALSE(dispatcher.Publish(Event(EventIds::ActionText)));
    EXPECT_EQ(1, subscriber.calls);
}

// The call in flight sends a message to a window of the unsubscribing
// thread: the wait serves it instead of blocking both threads.
TEST(DispatcherUnsubscribeWaitTest, ServesSentMessagesWhileItWaits) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &CountingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TwUnsubscribeWaitTest";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);

    EventDispatcher dispatcher;
    BlockingSubscriber subscriber;
    ScopedHandle entered = NewEvent();
    ScopedHandle go = NewEvent();
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> sent{false};
    subscriber.body = [&](const Event&) {
        SetEvent(entered.Get());
        WaitForSingleObject(go.Get(), kLimit);
        DWORD_PTR result = 0;
        sent = SendMessageTimeoutW(window, WM_APP, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
        answer = static_cast<LRESULT>(result);
    };
    dispatcher.Subscribe(EventIds::ActionData, &subscriber);
    std::thread publisher([&] { dispatcher.Publish(Event(EventIds::ActionData)); });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), kLimit));
    SetEvent(go.Get());
    dispatcher.Unsubscribe(EventIds::ActionData, &subscriber);
    EXPECT_TRUE(subscriber.finished);
    EXPECT_TRUE(sent) << "the sent message was not served during the wait";
    EXPECT_EQ(42, answer);
    publisher.join();
    DestroyWindow(window);
}

TEST(DispatcherUnsubscribeWaitTest, DoesNotWaitForItsOwnThreadsCall) {
    EventDispatcher dispatcher;
    BlockingSubscriber subscriber;
    subscriber.body = [&](const Event& event) { dispatcher.Unsubscribe(event.Id, &subscriber); };
    dispatcher.Subscribe(EventIds::ActionText, &subscriber);

    // On a helper thread, so that a deadlock fails the test instead of hanging it.
    bool answered = false;
    ASSERT_TRUE(EndsWithin(kLimit, [&] { answered = dispatcher.Publish(Event(EventIds::ActionText)); }))
        << "unsubscribing from inside its own call deadlocks";
    EXPECT_TRUE(answered);
    EXPECT_FALSE(dispatcher.HasSubscribers(EventIds::ActionText));

    // Nested on one thread: a call of another id in flight on the same
    // thread is not waited for either.
    BlockingSubscriber nested;
    nested.body = [&](const Event& event) {
        if (event.Id == EventIds::SetProgress)
            dispatcher.Publish(Event(EventIds::ActionData));
        else
            dispatcher.Unsubscribe(EventIds::SetProgress, &nested);
    };
    dispatcher.Subscribe(EventIds::SetProgress, &nested);
    dispatcher.Subscribe(EventIds::ActionData, &nested);
    ASSERT_TRUE(EndsWithin(kLimit, [&] { dispatcher.Publish(Event(EventIds::SetProgress)); }))
        << "a nested unsubscribe deadlocks";
    EXPECT_FALSE(dispatcher.HasSubscribers(EventIds::SetProgress));
    dispatcher.Unsubscribe(EventIds::ActionData, &nested);
}
