// The setup's progress dialog (template 216) driven as the extraction and the
// JAR phase drive it: the dialog runs modally on the test's thread, a worker
// thread reports, and the test reads the window from the worker.
#include "stubs/setup/prerequisites/ProgressDialog.h"

#include "platform/core/Holders.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// What the dialog did to the taskbar button, in order.
struct TaskbarLog {
    std::mutex lock;
    std::vector<std::wstring> calls;
    HWND window = nullptr;
    void Add(const std::wstring& call) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    std::vector<std::wstring> Calls() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

class RecordingTaskbar : public IProgressTaskbar {
public:
    explicit RecordingTaskbar(TaskbarLog& log) : log_(log) {}
    void SetWindow(HWND window) override { log_.window = window; }
    void SetState(TBPFLAG state) override {
        const wchar_t* name = state == TBPF_NOPROGRESS      ? L"none"
                              : state == TBPF_INDETERMINATE ? L"busy"
                              : state == TBPF_NORMAL        ? L"normal"
                                                            : L"other";
        log_.Add(name);
    }
    void SetValue(uint64_t done, uint64_t total) override {
        log_.Add(std::to_wstring(done) + L"/" + std::to_wstring(total));
    }

private:
    TaskbarLog& log_;
};

std::wstring Text(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, ARRAYSIZE(buffer));
    return buffer;
}

// Polls from the worker until the condition holds (the dialog applies posted
// changes on its own thread).
bool WaitFor(const std::function<bool()>& condition, DWORD limit = 5000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > limit)
            return false;
        Sleep(10);
    }
    return true;
}

class ProgressDialogTest : public testing::Test {
protected:
    ProgressDialogTest()
        : uiShown_(IsUiShown()),
          ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          dialog_([] { return RcString(L"Demo Setup"); },
                  [this] { return std::make_unique<RecordingTaskbar>(taskbar_); }) {
        SetUiShown(true);
    }
    ~ProgressDialogTest() override { SetUiShown(uiShown_); }

    // Runs work on a worker that starts once the dialog is ready, while show
    // runs the dialog here; returns once both ended.
    void Run(const std::function<void()>& show, const std::function<void()>& work) {
        std::thread worker([&] {
            WaitForSingleObject(ready_.Get(), INFINITE);
            work();
        });
        show();
        worker.join();
    }

    HWND Bar() const { return GetDlgItem(dialog_.GetWindow(), IDC_PROGRESS_BAR); }
    HWND Label() const { return GetDlgItem(dialog_.GetWindow(), IDC_PROGRESS_TEXT); }
    int BarPos() const { return static_cast<int>(SendMessageW(Bar(), PBM_GETPOS, 0, 0)); }
    int BarMax() const { return static_cast<int>(SendMessageW(Bar(), PBM_GETRANGE, FALSE, 0)); }

    bool uiShown_;
    ScopedHandle ready_;
    TaskbarLog taskbar_;
    ProgressDialog dialog_;
};

TEST_F(ProgressDialogTest, ByteProgressShowsFileAndBarAndClosesAtTheTotal) {
    dialog_.SetSignalEvent(ready_.Get());
    dialog_.Begin(1000);
    HWND seen = nullptr;
    Run([&] { dialog_.Signal(); },
        [&] {
            seen = dialog_.GetWindow();
            ASSERT_NE(nullptr, seen);
            EXPECT_EQ(L"Demo Setup", Text(seen));
            dialog_.ReportFile(L"C:\\Program Files\\Demo\\a.bin", 0);
            dialog_.BeginItem(600);
            EXPECT_FALSE(dialog_.Update(150));
            dialog_.BeginItem(400);
            EXPECT_FALSE(dialog_.Update(100));
            EXPECT_TRUE(WaitFor([&] { return BarPos() == 700; })) << BarPos();
            EXPECT_EQ(1000, BarMax());
            EXPECT_EQ(L"Extracting file to C:\\Program Files\\Demo\\a.bin", Text(Label()));
            Sleep(300);  // painted
            EXPECT_FALSE(UiDriver::SaveShot(seen, L"progress\\extracting").empty());
            dialog_.Update(400);  // the total: the dialog ends itself
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(seen); }));
            // Later reports find no window.
            EXPECT_FALSE(dialog_.Update(400));
            dialog_.ReportFile(L"late", 0);
        });
    EXPECT_EQ(nullptr, dialog_.GetWindow());
    EXPECT_EQ(seen, taskbar_.window) << "a window without owner is its own top level";
    const auto calls = taskbar_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(L"none", calls.back());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"700/1000"));
    EXPECT_FALSE(dialog_.IsCancelled());
}

TEST_F(ProgressDialogTest, CancelAndTheNoCancelFlag) {
    {
        SCOPED_TRACE("Cancel pressed");
        dialog_.SetSignalEvent(ready_.Get());
        dialog_.Begin(100);
        Run([&] { dialog_.Signal(); },
            [&] {
                HWND window = dialog_.GetWindow();
                EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDCANCEL)));
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
            });
        EXPECT_TRUE(dialog_.IsCancelled());
        EXPECT_TRUE(dialog_.Update(10)) << "a cancelled run answers true at once";
    }
    ProgressDialog fixed([] { return RcString(L"Demo Setup"); },
                         [this] { return std::make_unique<RecordingTaskbar>(taskbar_); });
    {
        SCOPED_TRACE("Cancel not allowed");
        fixed.SetCancelAllowed(false);
        fixed.SetSignalEvent(ready_.Get());
        fixed.Begin(100);
        Run([&] { fixed.Signal(); },
            [&] {
                HWND window = fixed.GetWindow();
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDCANCEL)));
                const UINT close = GetMenuState(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND);
                EXPECT_TRUE(close & MF_GRAYED) << close;
                SendMessageW(window, WM_COMMAND, IDCANCEL, 0);  // Escape
                EXPECT_TRUE(IsWindow(window));
                fixed.Finish();
                EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
            });
        EXPECT_FALSE(fixed.IsCancelled());
    }
}

TEST_F(ProgressDialogTest, LargeTotalsCountKilobytesForGood) {
    dialog_.SetSignalEvent(ready_.Get());
    dialog_.Begin(1ull << 31);
    EXPECT_EQ(1024u, dialog_.GetDivisor());
    Run([&] { dialog_.Signal(); },
        [&] {
            EXPECT_EQ(1 << 21, BarMax());
            dialog_.BeginItem(1ull << 31);
            dialog_.Update(3ull << 29);  // three quarters
            EXPECT_TRUE(WaitFor([&] { return BarPos() == 3 << 19; })) << BarPos();
            dialog_.Finish();
        });
    dialog_.Begin(4096);
    EXPECT_EQ(1024u, dialog_.GetDivisor());
}

TEST_F(ProgressDialogTest, ItemProgressOfTheJarPhase) {
    dialog_.SetReadyEvent(ready_.Get());
    HWND seen = nullptr;
    Run([&] { dialog_.ShowModal(); },
        [&] {
            seen = dialog_.GetWindow();
            dialog_.SetIndeterminate();
            dialog_.SetRange(2);
            dialog_.SetFileText(L"\\\\?\\C:\\app\\lib\\a.jar.pack");
            EXPECT_TRUE(WaitFor([&] { return Text(Label()) == L"Unpacking file:C:\\app\\lib\\a.jar.pack"; }))
                << Text(Label());
            EXPECT_EQ(2, BarMax());
            dialog_.Step();
            EXPECT_TRUE(WaitFor([&] { return BarPos() == 1; }));
            Sleep(300);
            EXPECT_FALSE(UiDriver::SaveShot(seen, L"progress\\unpacking").empty());
            dialog_.SetFileText(L"C:\\app\\lib\\b.jar.pack");
            dialog_.Step();  // the range: the dialog ends itself
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(seen); }));
        });
    // Changes made before the window applies them are applied together.
    const auto calls = taskbar_.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), L"1/2"));
    EXPECT_EQ(L"none", calls.back());
    const auto normal = std::find(calls.begin(), calls.end(), L"normal");
    EXPECT_TRUE(normal != calls.end() && std::find(calls.begin(), normal, L"1/2") == normal)
        << "the range's normal state before the first step";
}

TEST_F(ProgressDialogTest, WithoutUiItOnlyLetsTheWorkerStart) {
    SetUiShown(false);
    dialog_.SetSignalEvent(ready_.Get());
    dialog_.Begin(100);
    dialog_.Signal();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready_.Get(), 0));
    EXPECT_EQ(nullptr, dialog_.GetWindow());
    EXPECT_FALSE(dialog_.Update(100));
    dialog_.Close();
    EXPECT_TRUE(taskbar_.Calls().empty());
}

}  // namespace
