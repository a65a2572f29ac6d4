// WindowBase on real windows: own-class windows and system controls
// subclassed by several objects, driven by messages sent from another thread.
#include "platform/ui/WindowBase.h"

#include "platform/core/Exception.h"
#include "platform/core/Holders.h"
#include "platform/ui/ReflectNotifications.h"
#include "platform/ui/WindowMessages.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kButtonId = 100;

// An own-class top-level window that reflects its children's notifications.
class ReflectingParent : public WindowBase {
public:
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        // Runs for the parent's window; the control that sent the notification then gets it as an
        // OCM_ message through its own chain of subclasses.
        return ReflectNotifications(window, message, wParam, lParam, result);
    }
};

// Notes each reflected click it sees and leaves it to the next subclass.
class ClickRecorder : public WindowBase {
public:
    ClickRecorder(std::vector<std::wstring>& log, std::wstring name) : log_(log), name_(std::move(name)) {}
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        // A button's notification code is in the high word of wParam and its id in the low word.
        // Returning false even for a recorded click is what lets an older subclass on the same
        // button see it too.
        if (message == OCM_COMMAND && HIWORD(wParam) == BN_CLICKED)
            log_.push_back(name_);
        return false;
    }
    void OnFinalMessage(HWND window) override {
        ++finalCalls;
        finalWindow = window;
    }
    int finalCalls = 0;
    HWND finalWindow = nullptr;

private:
    // Shared by all recorders of a test to show the order between them; the vector must outlive
    // each recorder.
    std::vector<std::wstring>& log_;
    std::wstring name_;
};

// A hidden parent with one push button, on the calling thread. (Hiding a
// shown top-level window costs two seconds under Wine without a window
// manager.)
class ButtonFixture : public testing::Test {
protected:
    void SetUp() override {
        // Messages left by an earlier test would otherwise be handled in the middle of this one.
        DrainQueue();
        ASSERT_TRUE(parent_.Create(L"TwTestReflectingParent", nullptr, RECT{40, 40, 340, 240}, L"Parent",
                                   WS_OVERLAPPEDWINDOW));
        button_ = CreateWindowExW(0, L"BUTTON", L"Click", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 100, 30,
                                  parent_, reinterpret_cast<HMENU>(kButtonId), GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, button_);
    }
    void TearDown() override { parent_.DestroyWindow(); }

    // BM_CLICK sent from another thread, as another program would.
    void ClickFromAnotherThread() {
        HWND button = button_;
        // The button answers BM_CLICK by sending WM_COMMAND to its parent, which reflects it to
        // the button as OCM_COMMAND, and the recorders log it. All of this runs on the test's
        // thread, inside WhileServing. The call returns after the sender has finished, so log_ is
        // complete and can be read without a lock.
        ASSERT_TRUE(WhileServing([button] { SendMessageW(button, BM_CLICK, 0, 0); }));
    }

    ReflectingParent parent_;
    HWND button_ = nullptr;
    std::vector<std::wstring> log_;
};

TEST_F(ButtonFixture, TwoObjectsOnOneButtonBothSeeTheReflectedClickAndGiveItBackInAnyOrder) {
    // Removing the older object takes a link out from behind the newer one, removing the newer
    // takes the front; the one that stays must go on working in both cases.
    for (bool removeOlder : {true, false}) {
        SCOPED_TRACE(removeOlder ? "older removed" : "newer removed");
        log_.clear();
        ClickRecorder older(log_, L"older");
        ClickRecorder newer(log_, L"newer");
        ASSERT_TRUE(older.SubclassWindow(button_));
        ASSERT_TRUE(newer.SubclassWindow(button_));
        // The refusal must leave the first attachment as it was: the click below still reaches
        // newer exactly once.
        EXPECT_FALSE(newer.SubclassWindow(button_)) << "one window per object";

        ClickFromAnotherThread();
        EXPECT_EQ((std::vector<std::wstring>{L"newer", L"older"}), log_) << "the newest subclass first";

        ClickRecorder& removed = removeOlder ? older : newer;
        ClickRecorder& kept = removeOlder ? newer : older;
        // Gives back the window it let go, after which the object holds none and could be attached
        // again.
        EXPECT_EQ(button_, removed.UnsubclassWindow());
        EXPECT_EQ(nullptr, removed.GetHwnd());
        log_.clear();
        ClickFromAnotherThread();
        EXPECT_EQ((std::vector<std::wstring>{removeOlder ? L"newer" : L"older"}), log_);
        EXPECT_EQ(button_, kept.UnsubclassWindow());
    }
}

TEST_F(ButtonFixture, DeletingObjectsBeforeTheirWindowsIsHarmless) {
    // Held by pointer so that each object can be deleted at a chosen moment while the button lives
    // on.
    auto older = std::make_unique<ClickRecorder>(log_, L"older");
    auto newer = std::make_unique<ClickRecorder>(log_, L"newer");
    ASSERT_TRUE(older->SubclassWindow(button_));
    ASSERT_TRUE(newer->SubclassWindow(button_));
    older.reset();  // the one in the middle of the chain
    ClickFromAnotherThread();
    EXPECT_EQ((std::vector<std::wstring>{L"newer"}), log_);
    newer.reset();
    log_.clear();
    ClickFromAnotherThread();
    EXPECT_TRUE(log_.empty());

    // An own-class window outliving its object falls back to DefWindowProcW.
    auto owner = std::make_unique<ReflectingParent>();
    HWND window = owner->Create(L"TwTestReflectingParent", nullptr, RECT{0, 0, 100, 100}, L"orphan", WS_POPUP);
    ASSERT_NE(nullptr, window);
    // The window stays alive, so its procedure must no longer reach the deleted object. That
    // WM_SETTEXT changes the text shows that messages now get default handling.
    owner.reset();
    SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"still served"));
    wchar_t text[32] = {};
    GetWindowTextW(window, text, 32);
    EXPECT_STREQ(L"still served", text);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(DestroyWindow(button_));  // no subclass is left to run
}

TEST_F(ButtonFixture, TheLastMessageDetachesEveryObjectOnce) {
    ClickRecorder older(log_, L"older");
    ClickRecorder newer(log_, L"newer");
    ASSERT_TRUE(older.SubclassWindow(button_));
    ASSERT_TRUE(newer.SubclassWindow(button_));
    HWND button = button_;
    // Sends WM_NCDESTROY, the last message of a window, through both subclasses. They are detached
    // then, without a call to UnsubclassWindow.
    ASSERT_TRUE(DestroyWindow(button_));
    for (ClickRecorder* recorder : {&older, &newer}) {
        EXPECT_EQ(nullptr, recorder->GetHwnd()) << "a recycled handle must not be given back later";
        EXPECT_EQ(1, recorder->finalCalls);
        EXPECT_EQ(button, recorder->finalWindow);
        // Nothing is attached any more, so this gives null and causes no second final call.
        EXPECT_EQ(nullptr, recorder->UnsubclassWindow());
    }
}

// Destroys its own window from inside a handler and notes what it saw.
class SelfDestroying : public WindowBase {
public:
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        // DestroyWindow sends WM_NCDESTROY to this same object before it returns, so that message
        // is handled nested inside this one. The two entries that follow record the state in
        // between: the handle is already cleared, but OnFinalMessage has not run.
        if (message == WM_APP) {
            ::DestroyWindow(window);
            log.push_back(GetHwnd() ? L"attached" : L"detached");
            log.push_back(finalCalls ? L"final already" : L"no final yet");
            result = 5;
            return true;
        }
        if (message == WM_NCDESTROY)
            log.push_back(L"ncdestroy");
        return false;
    }
    void OnFinalMessage(HWND) override {
        ++finalCalls;
        log.push_back(L"final");
    }
    std::vector<std::wstring> log;
    int finalCalls = 0;
};

TEST(WindowBaseTest, TheFinalMessageWaitsForTheOutermostMessage) {
    SelfDestroying object;
    HWND window = object.Create(L"TwTestSelfDestroying", nullptr, RECT{0, 0, 50, 50}, L"", WS_POPUP);
    ASSERT_NE(nullptr, window);
    // The order in the log is the contract: "ncdestroy" comes from the nested message, "detached"
    // and "no final yet" from the rest of the WM_APP handler, "final" only once that handler has
    // returned. An object may therefore delete itself in OnFinalMessage without pulling the ground
    // from under an outer handler. The answer 5 still reaches the sender although the window is
    // gone.
    EXPECT_EQ(5, SendMessageW(window, WM_APP, 0, 0));
    EXPECT_EQ((std::vector<std::wstring>{L"ncdestroy", L"detached", L"no final yet", L"final"}), object.log);
    EXPECT_EQ(1, object.finalCalls);
    EXPECT_FALSE(IsWindow(window));
    // A detached object has nothing to destroy and says so with false.
    EXPECT_FALSE(object.DestroyWindow());
}

// Deletes itself at the end, as objects owned by their window do.
class SelfDeleting : public WindowBase {
public:
    explicit SelfDeleting(bool& deleted) : deleted_(deleted) {}
    // The flag lives in the test, so it can still be read when the object is gone.
    ~SelfDeleting() override { deleted_ = true; }
    bool ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) override {
        // Gone inside its own handler: the text still reaches the static.
        if (message == WM_SETTEXT && lParam && std::wstring(reinterpret_cast<const wchar_t*>(lParam)) == L"bye")
            delete this;
        // May run after delete this, so nothing here may touch a member. The caller in WindowBase
        // is in the same position and still has to pass the message on.
        return false;
    }
    // Requires an object made with new; after this call no one may use it.
    void OnFinalMessage(HWND) override { delete this; }

private:
    bool& deleted_;
};

TEST(WindowBaseTest, AnObjectMayDeleteItselfInAHandlerOrAtTheEnd) {
    for (bool inHandler : {true, false}) {
        SCOPED_TRACE(inHandler ? "in a handler" : "in OnFinalMessage");
        HWND label = CreateWindowExW(0, L"STATIC", L"x", WS_POPUP, 0, 0, 80, 20, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, label);
        bool deleted = false;
        // No pointer is kept: from here on the object is responsible for its own end.
        ASSERT_TRUE((new SelfDeleting(deleted))->SubclassWindow(label));
        if (inHandler) {
            SetWindowTextW(label, L"bye");
            EXPECT_TRUE(deleted);
            wchar_t text[8] = {};
            GetWindowTextW(label, text, 8);
            EXPECT_STREQ(L"bye", text);
        }
        // In the first round the object is gone already and the window must go without it; in the
        // second this is what leads to OnFinalMessage and the deletion.
        DestroyWindow(label);
        EXPECT_TRUE(deleted);
    }
}

// The presenter of the exceptions below: notes the owner window.
class OwnerRecorder : public ExceptionPresenter {
public:
    void Present(const Exception& e, HWND owner) override { owners.push_back(owner); }
    std::vector<HWND> owners;
};
// Has static lifetime because GetPresenter hands out a reference to it. Its list therefore
// outlasts a test and is cleared before use.
OwnerRecorder ownerRecorder;

class RecordedException : public Exception {
public:
    RecordedException() : Exception(TW_WFILE, __LINE__, L"recorded") {}
    ExceptionPresenter& GetPresenter() const override { return ownerRecorder; }
};

// Throws what it is told on WM_APP.
class Thrower : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != WM_APP)
            return false;
        // Set before the throw, so the expected answer of 0 shows that a result left by a failed
        // handler is discarded.
        result = 99;
        switch (wParam) {
        // No case needs a break, since each of them throws. They cover the program's own
        // exception, a standard one, a thrown int and one that brings its own presenter.
        case 0: TW_THROW(L"thrown by a handler");
        case 1: throw std::runtime_error("standard");
        case 2: throw 42;
        default: throw RecordedException();
        }
    }
};

TEST(WindowBaseTest, AThrowingHandlerIsPresentedWithItsWindowAndAnswersZero) {
    RecordingCrashReportHook hook;
    ScopedCrashReportHook scoped(&hook);
    ownerRecorder.owners.clear();
    // One object serves a window of its own class and the other a subclassed system control, so
    // both ways into a handler have to catch exceptions.
    Thrower own;
    Thrower subclass;
    HWND window = own.Create(L"TwTestThrower", nullptr, RECT{0, 0, 50, 50}, L"", WS_POPUP);
    ASSERT_NE(nullptr, window);
    HWND label = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(subclass.SubclassWindow(label));

    const struct {
        WPARAM what;
        const wchar_t* kind;
        const wchar_t* details;
    } cases[] = {
        {0, L"EXCEPTION_GENERIC", L"thrown by a handler"},
        {1, L"EXCEPTION_STD", L"standard"},
        {2, L"EXCEPTION_GENERIC", L"Unknown exception"},
    };
    for (HWND target : {window, label}) {
        hook.presented.clear();
        for (const auto& c : cases) {
            EXPECT_EQ(0, SendMessageW(target, WM_APP, c.what, 0)) << c.details;
            ASSERT_FALSE(hook.presented.empty());
            EXPECT_EQ(c.kind, hook.presented.back().kindName);
            EXPECT_NE(std::wstring::npos, hook.presented.back().details.find(c.details));
        }
        // One entry for each row: no exception is presented twice.
        EXPECT_EQ(3u, hook.presented.size());
        // The first row is thrown with TW_THROW, which records the place of the throw, so the
        // source names this test.
        EXPECT_NE(std::wstring::npos, hook.presented.front().source.find(L"WindowBaseTest.cpp:"));
        // Goes to ownerRecorder through the exception's own GetPresenter. One such throw per
        // target gives the two owners expected after the loop.
        SendMessageW(target, WM_APP, 3, 0);
    }
    EXPECT_EQ((std::vector<HWND>{window, label}), ownerRecorder.owners);
    DestroyWindow(label);
    DestroyWindow(window);
}

TEST(WindowBaseTest, ForeignClassesAndOtherThreadsAreRefused) {
    // Takes the class name first, with a window procedure that knows nothing of WindowBase. Create
    // must refuse the name, since a window of this class would not pass its messages to the
    // object.
    WNDCLASSW foreign = {};
    foreign.lpfnWndProc = DefWindowProcW;
    foreign.hInstance = GetModuleHandleW(nullptr);
    foreign.lpszClassName = L"TwTestForeignClass";
    RegisterClassW(&foreign);
    ReflectingParent object;
    EXPECT_EQ(nullptr, object.Create(L"TwTestForeignClass", nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());

    // A live window of another thread.
    ScopedHandle made(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HWND elsewhere = nullptr;
    // Two events keep the threads in step: made says that elsewhere has been written, done lets
    // the thread destroy its window. A window can be destroyed only by the thread that made it, so
    // this one has to stay alive during the checks. The limit of 10 seconds keeps a failed test
    // from hanging in join.
    std::thread owner([&] {
        elsewhere = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        SetEvent(made.Get());
        WaitForSingleObject(done.Get(), 10000);
        DestroyWindow(elsewhere);
    });
    WaitForSingleObject(made.Get(), 10000);
    EXPECT_TRUE(IsWindow(elsewhere));
    EXPECT_FALSE(object.SubclassWindow(elsewhere));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
    // A refused attachment leaves the object empty, so it can be tried again below.
    EXPECT_EQ(nullptr, object.GetHwnd());
    SetEvent(done.Get());
    owner.join();
    EXPECT_FALSE(object.SubclassWindow(elsewhere)) << "no window any more";
}

}  // namespace
