// The host dialog on its own UI thread (Run), driven as the UI's requests
// drive it from the installer thread: +500 shows a dialog, +504 reloads,
// +501 spawns a modal dialog over it, +502 ends that one, +505 shows a
// message box, +506 ends the loop.
#include "stubs/setup/nativeui/NativeDialog.h"

#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/stubs/setup/nativeui/NativeDialogTestSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>

using namespace dialog_test;

namespace {

int32_t ValueOf(HWND window) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(window)); }

POINT CentreOf(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// The host made and run on a thread of its own.
class HostThread {
public:
    HostThread(EventDispatcher* dispatcher, MsiDbSupport* db) : dispatcher_(dispatcher), db_(db) {
        thread_ = CreateThread(nullptr, 0, &HostThread::Routine, this, 0, nullptr);
    }
    ~HostThread() {
        HWND window = window_.load();
        if (window && IsWindow(window))
            SendMessageW(window, kMsgQuit, 0, 0);
        if (thread_) {
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
    }
    // The host window once it exists, else null after the timeout.
    HWND WaitForWindow(DWORD timeout) {
        // GetHwnd may be read from any thread; the window is made by Run.
        const ULONGLONG end = GetTickCount64() + timeout;
        while (GetTickCount64() < end) {
            NativeDialog* dialog = dialog_.load();
            if (dialog && dialog->GetHwnd()) {
                window_ = dialog->GetHwnd();
                return window_.load();
            }
            Sleep(10);
        }
        return nullptr;
    }
    // Run's answer, once the thread has ended.
    bool WaitForEnd(DWORD timeout, int& code) {
        if (WaitForSingleObject(thread_, timeout) != WAIT_OBJECT_0)
            return false;
        code = code_.load();
        return true;
    }

private:
    static DWORD WINAPI Routine(void* self) {
        static_cast<HostThread*>(self)->Run();
        return 0;
    }
    void Run() {
        NativeDialog host(dispatcher_, db_, nullptr);
        host.SetCreatorLookup(&LookupDialogTestCreator);
        dialog_ = &host;
        code_ = host.Run(nullptr);
        dialog_ = nullptr;
    }

    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
    HANDLE thread_ = nullptr;
    std::atomic<NativeDialog*> dialog_{nullptr};
    std::atomic<HWND> window_{nullptr};
    std::atomic<int> code_{-1};
};

class NativeDialogHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new UiTestPackage();
        ASSERT_TRUE(AddDialogTestRows(*package_));
        ASSERT_TRUE(package_->Open());
    }
    static void TearDownTestSuite() {
        EventPublisher::JoinRunningThreads(5000);
        delete package_;
        package_ = nullptr;
    }

    // The first TwDialogCreated for the dialog, waited for.
    HWND WaitForCreated(const std::wstring& name, DWORD timeout) {
        const ULONGLONG end = GetTickCount64() + timeout;
        while (GetTickCount64() < end) {
            for (const auto& seen : recorder_.EventsOf(EventIds::TwDialogCreated))
                if (seen.arg1 == name)
                    return reinterpret_cast<HWND>(static_cast<intptr_t>(seen.value));
            WaitServingMessages(nullptr, 0, 10);
        }
        return nullptr;
    }

    bool WaitForDdxLoad(HWND window, DWORD timeout) {
        const ULONGLONG end = GetTickCount64() + timeout;
        while (GetTickCount64() < end) {
            for (const auto& seen : recorder_.EventsOf(EventIds::TwDdxLoad))
                if (seen.value == ValueOf(window))
                    return true;
            WaitServingMessages(nullptr, 0, 10);
        }
        return false;
    }

    static UiTestPackage* package_;
    EventDispatcher dispatcher_;
    EventRecorder recorder_{&dispatcher_};
};

UiTestPackage* NativeDialogHostTest::package_ = nullptr;

}  // namespace

TEST_F(NativeDialogHostTest, ShowsReloadsSpawnsAndQuits) {
    HostThread host(&dispatcher_, package_->Db());
    HWND window = host.WaitForWindow(5000);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(L"#32770", [window] {
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        return std::wstring(name);
    }());

    // +500: shown, TwDialogCreated (a Modal dialog) before the build, then
    // the posted +504 publishes TwDdxLoad for the window.
    ASSERT_EQ(1, SendMessageW(window, kMsgShowDialog, reinterpret_cast<WPARAM>(L"Probe"), 0));
    EXPECT_EQ(window, WaitForCreated(L"Probe", 1000));
    EXPECT_EQ(L"Probe Product Setup", WindowText(window));
    const int scale = GetInstallerUnitScale();
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(370 * scale / 12, client.right);
    EXPECT_EQ(270 * scale / 12, client.bottom);
    // 50/50 centering: by the centering values in the work area, or centred
    // on the window it replaces, which was centred there too.
    RECT area = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    EXPECT_NEAR(CentreOf(area).x, CentreOf(bounds).x, 2);
    EXPECT_NEAR(CentreOf(area).y, CentreOf(bounds).y, 2);
    EXPECT_TRUE(recorder_.EventsOf(EventIds::TwDdxLoad).empty());
    ASSERT_TRUE(PostMessageW(window, kMsgDdxLoad, 0, 0));
    EXPECT_TRUE(WaitForDdxLoad(window, 1000));
    Sleep(200);
    EXPECT_TRUE(SaveWholeWindowPng(window, DialogShotPath(L"host_probe")));

    // +501 with a heap copy of the name that the host frees: a modal dialog
    // owned by the host and centred on it.
    const wchar_t spawnName[] = L"Spawnee";
    auto* copy = new wchar_t[sizeof(spawnName) / sizeof(wchar_t)];
    std::memcpy(copy, spawnName, sizeof(spawnName));
    ASSERT_TRUE(PostMessageW(window, kMsgSpawnDialog, reinterpret_cast<WPARAM>(copy), 0));
    HWND spawned = WaitForCreated(L"Spawnee", 3000);
    ASSERT_NE(nullptr, spawned);
    EXPECT_EQ(window, GetWindow(spawned, GW_OWNER));
    EXPECT_EQ(L"Spawned Probe Product", WindowText(spawned));
    EXPECT_TRUE(WaitForDdxLoad(spawned, 1000));
    RECT spawnedBounds = {};
    GetWindowRect(spawned, &spawnedBounds);
    EXPECT_NEAR(CentreOf(bounds).x, CentreOf(spawnedBounds).x, 2);
    EXPECT_NEAR(CentreOf(bounds).y, CentreOf(spawnedBounds).y, 2);
    Sleep(200);
    EXPECT_TRUE(SaveWholeWindowPng(spawned, DialogShotPath(L"spawned_over_host")));

    // A dialog spawned from the spawned one is owned by it; its end reloads
    // the one below.
    const wchar_t innerName[] = L"Single";
    auto* innerCopy = new wchar_t[sizeof(innerName) / sizeof(wchar_t)];
    std::memcpy(innerCopy, innerName, sizeof(innerName));
    ASSERT_TRUE(PostMessageW(spawned, kMsgSpawnDialog, reinterpret_cast<WPARAM>(innerCopy), 0));
    HWND inner = WaitForCreated(L"Single", 3000);
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(spawned, GetWindow(inner, GW_OWNER));
    recorder_.Clear();
    ASSERT_TRUE(PostMessageW(inner, kMsgEndDialog, 0, 0));
    // Wine: hiding the active window at EndDialog takes about 2 s under this
    // display without a window manager (measured), hence the long waits.
    EXPECT_TRUE(WaitForDdxLoad(spawned, 6000));
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_TRUE(IsWindow(spawned));

    // +502 while publishing: the spawned dialog waits, serving what other
    // threads send it, and ends once publishing stops; the host reloads.
    recorder_.Clear();
    dispatcher_.Publish(Event(EventIds::TwStartPublishing));
    ASSERT_TRUE(PostMessageW(spawned, kMsgEndDialog, 0, 0));
    Sleep(100);
    DWORD_PTR length = 0;
    EXPECT_NE(0, SendMessageTimeoutW(spawned, WM_GETTEXTLENGTH, 0, 0, SMTO_BLOCK, 2000, &length));
    EXPECT_TRUE(IsWindow(spawned));
    dispatcher_.Publish(Event(EventIds::TwStopPublishing));
    EXPECT_TRUE(WaitForDdxLoad(window, 6000));
    EXPECT_FALSE(IsWindow(spawned));
    EXPECT_EQ(1u, recorder_.EventsOf(EventIds::ModalDialogClosed).size());

    // +505: a message box owned by the host; its answer comes back.
    struct BoxCall {
        HWND host;
        std::atomic<LRESULT> answer{-1};
        static DWORD WINAPI Routine(void* self) {
            auto* call = static_cast<BoxCall*>(self);
            MessageBoxRequest request = {MB_OKCANCEL, L"Really?", L"Probe box"};
            call->answer = SendMessageW(call->host, kMsgMessageBox, reinterpret_cast<WPARAM>(&request), 0);
            return 0;
        }
    } call;
    call.host = window;
    HANDLE caller = CreateThread(nullptr, 0, &BoxCall::Routine, &call, 0, nullptr);
    ASSERT_NE(nullptr, caller);
    HWND box = nullptr;
    for (int i = 0; i < 300 && !box; ++i) {
        box = FindWindowW(L"#32770", L"Probe box");
        if (!box)
            Sleep(10);
    }
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(window, GetWindow(box, GW_OWNER));
    Sleep(100);
    EXPECT_TRUE(SaveWholeWindowPng(box, DialogShotPath(L"host_message_box")));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(caller, 5000));
    CloseHandle(caller);
    EXPECT_EQ(IDOK, call.answer.load());

    // +506: the window goes and Run answers the code.
    SendMessageW(window, kMsgQuit, 7, 0);
    int code = -1;
    ASSERT_TRUE(host.WaitForEnd(5000, code));
    EXPECT_EQ(7, code);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(NativeDialogHostTest, ModelessDialogPublishesNoDialogCreated) {
    HostThread host(&dispatcher_, package_->Db());
    HWND window = host.WaitForWindow(5000);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(1, SendMessageW(window, kMsgShowDialog, reinterpret_cast<WPARAM>(L"Modeless"), 0));
    EXPECT_EQ(L"Working", WindowText(window));
    WaitServingMessages(nullptr, 0, 200);
    EXPECT_TRUE(recorder_.EventsOf(EventIds::TwDialogCreated).empty());
    EXPECT_TRUE(SaveWholeWindowPng(window, DialogShotPath(L"host_modeless")));
}
