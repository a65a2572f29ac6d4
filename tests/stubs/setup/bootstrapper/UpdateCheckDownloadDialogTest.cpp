// The download dialog of the update check shown for real (under Xvfb) over
// the loopback test servers, driven from a second thread as a user would.
#include "stubs/setup/prerequisites/DownloadProgressDialog.h"

#include "resources/resource.h"
#include "stubs/setup/prerequisites/DownloadBatch.h"
#include "stubs/setup/prerequisites/DownloadResults.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/net/NetFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kTitle[] = L"Update 5 Setup";

// Writes the calls down as short texts: "none" when the progress is cleared, "state" for other
// states, and done/total for values, such as 3000/8000. The list belongs to the caller, so it can
// still be read after the dialog and this object are gone.
class RecordingTaskbar : public IProgressTaskbar {
public:
    explicit RecordingTaskbar(std::vector<std::wstring>& log) : log_(log) {}
    void SetWindow(HWND) override {}
    void SetState(TBPFLAG state) override { log_.push_back(state == TBPF_NOPROGRESS ? L"none" : L"state"); }
    void SetValue(uint64_t done, uint64_t total) override {
        log_.push_back(std::to_wstring(done) + L"/" + std::to_wstring(total));
    }

private:
    std::vector<std::wstring>& log_;  // written on the dialog's thread only
};

// Cuts texts after 511 characters. For a window of another thread in the same process the call
// sends a message, so it returns once the dialog's thread has handled it.
std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, ARRAYSIZE(buffer));
    return buffer;
}

// Tests the condition before the clock, so it is tried at least once even with a limit of 0. The
// unsigned subtraction stays right when the tick count wraps round to 0.
bool WaitFor(const std::function<bool()>& condition, DWORD limit = 10000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > limit)
            return false;
        Sleep(10);
    }
    return true;
}

// What the user saw and did while the dialog was up.
struct Driver {
    std::wstring screenshot;  // empty: none
    std::wstring shownPrefix = L"Downloading";  // what the text starts with when the user acts
    DWORD waitBeforeCancel = 0;
    bool cancel = true;
    std::atomic<bool> found{false};
    std::atomic<bool> stillShownBeforeCancel{false};
    // Not atomic: written on the driver's thread and read after ShowDialog has joined that thread.
    std::wstring text;

    void Run() {
        HWND dialog = nullptr;
        // The thread starts before the dialog exists, so it polls. It looks for the system's
        // dialog class with the test's title, then waits until the text shows that the download
        // has reached the state the test wants.
        found = WaitFor([&] {
            dialog = FindWindowW(L"#32770", kTitle);
            return dialog && IsWindowVisible(dialog) &&
                   TextOf(GetDlgItem(dialog, IDC_PROGRESS_TEXT)).compare(0, shownPrefix.size(), shownPrefix) == 0;
        });
        // Without cancel the dialog has to end by itself, so the thread leaves it alone.
        if (!found || !cancel)
            return;
        Sleep(waitBeforeCancel);
        // Looked up again after the pause: this shows that the dialog did not close by itself in
        // the meantime, for instance after a failed item.
        stillShownBeforeCancel = IsWindow(dialog) && IsWindowVisible(dialog);
        text = TextOf(GetDlgItem(dialog, IDC_PROGRESS_TEXT));
        if (!screenshot.empty()) {
            // The whole window, caption included, as the user sees it.
            HDC screen = GetDC(nullptr);
            RECT frame = {};
            GetWindowRect(dialog, &frame);
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, frame.right - frame.left, frame.bottom - frame.top);
            // The previous object is kept because the bitmap has to be taken out of the device
            // context again before it can be deleted.
            HGDIOBJ old = SelectObject(memory, bitmap);
            // From the screen: Wine's PrintWindow paints nothing of a dialog
            // of another thread.
            BitBlt(memory, 0, 0, frame.right - frame.left, frame.bottom - frame.top, screen, frame.left, frame.top,
                   SRCCOPY);
            SelectObject(memory, old);
            SaveBitmapPng(bitmap, screenshot);
            DeleteObject(bitmap);
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
        }
        // Sends what a click on Cancel would send. Posting returns at once, so this thread does
        // not wait for the dialog to deal with it.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
};

struct Outcome {
    INT_PTR result = 0;
    int32_t lastError = 0;
    std::vector<std::wstring> taskbar;
};

// Shows the dialog on the calling thread while the driver acts on a second one. The driver must
// start first, because Show returns its result when the dialog has ended. The inner block destroys
// the dialog before the join, and the outcome is declared before it because the taskbar keeps a
// reference to its list.
Outcome ShowDialog(DownloadBatch& batch, Driver& driver) {
    Outcome run;
    std::thread user([&] { driver.Run(); });
    {
        DownloadProgressDialog dialog(batch, kTitle,
                                      [&] { return std::make_unique<RecordingTaskbar>(run.taskbar); });
        run.result = dialog.Show(nullptr);
    }
    user.join();
    // Read after the dialog is gone, so the error is the batch's final one.
    run.lastError = batch.LastError;
    return run;
}

}  // namespace

TEST(UpdateCheckDownloadDialog, EndsWithOneOnceEveryItemIsIn) {
    TW_REQUIRE_NET_SERVERS();
    ScratchFolder folder;
    DownloadBatch batch(folder.Path().c_str());
    batch.AddItem(netfixtures::HttpUrl(L"/a.bin?size=3000").c_str(), 3000, L"a.bin", 0, L"");
    batch.AddItem(netfixtures::HttpUrl(L"/b.bin?size=5000").c_str(), 5000, L"b.bin", 0, L"");
    Driver driver;
    driver.cancel = false;
    const Outcome run = ShowDialog(batch, driver);
    EXPECT_EQ(1, run.result);
    EXPECT_EQ(0, run.lastError);
    EXPECT_TRUE(netfixtures::HoldsPattern(folder.File(L"a.bin"), 3000));
    EXPECT_TRUE(netfixtures::HoldsPattern(folder.File(L"b.bin"), 5000));
    ASSERT_FALSE(run.taskbar.empty());
    // The last call must clear the taskbar progress, after whatever values came before it.
    EXPECT_EQ(L"none", run.taskbar.back());
}

TEST(UpdateCheckDownloadDialog, CancelEndsOnlyAfterTheWorkerReturned) {
    TW_REQUIRE_NET_SERVERS();
    struct Case {
        const wchar_t* name;
        std::wstring query;
        DWORD waitBeforeCancel;
        const wchar_t* shown;
        int32_t error;  // the batch's error after Cancel
    } cases[] = {
        // Throttled: Cancel comes while the downloader waits for bytes.
        {L"slow.exe", L"/slow.exe?size=400000&throttle=20000", 300, L"Downloading slow.exe", kDownloadCancelled},
        // A failed item leaves the dialog up until Cancel.
        {L"gone.exe", L"/gone.exe?status=404", 800, L"Preparing...", kDownloadNotFound},
    };
    for (const Case& c : cases) {
        // A new folder and batch per case, so files and errors of one case do not reach the next.
        ScratchFolder folder;
        DownloadBatch batch(folder.Path().c_str());
        batch.AddItem(netfixtures::HttpUrl(c.query).c_str(), 0, c.name, 0, L"");
        Driver driver;
        driver.waitBeforeCancel = c.waitBeforeCancel;
        driver.shownPrefix = c.shown;
        driver.screenshot = std::wstring(L"update-download-") + c.name;
        const Outcome run = ShowDialog(batch, driver);
        EXPECT_TRUE(driver.found) << c.name;
        EXPECT_TRUE(driver.stillShownBeforeCancel) << c.name;
        // The driver waited for a prefix; here the whole text, read just before Cancel, must
        // match.
        EXPECT_EQ(c.shown, driver.text) << c.name;
        // 2 is IDCANCEL, while a finished batch ends the dialog with 1.
        EXPECT_EQ(2, run.result) << c.name;
        EXPECT_EQ(c.error, run.lastError) << c.name;
        // The worker has let go of its partial file.
        const std::wstring part = folder.File(std::wstring(c.name) + L".part");
        // A case may leave no partial file, so its absence is no failure. If there is one,
        // deleting it would fail while the worker still held it open without sharing deletion.
        if (PathExists(part)) {
            EXPECT_TRUE(DeleteFileW(part.c_str())) << c.name;
        }
    }
}
