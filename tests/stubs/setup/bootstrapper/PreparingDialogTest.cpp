/*
 * Uses real windows to check the setup's waiting dialog and the message pump that runs beside a
 * worker. UiShown sets the global display flag for one test, and the dialog tests then show,
 * update and close the window on the test's own thread. Two tests involve a second party:
 * CloseOnWorker closes the dialog from another thread and reports through CloseFromWorker, and
 * PostingJob posts messages that CountingProc counts. In both, the test's thread has to pump
 * messages for the work to complete.
 */
#include "stubs/setup/bootstrapper/PreparingDialog.h"

#include "platform/core/Holders.h"
#include "platform/core/ThreadStart.h"
#include "platform/core/UserMessages.h"
#include "resources/resource.h"
#include "stubs/setup/bootstrapper/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// Sets the display flag for one scope and puts the former value back. Declared before the dialog
// in each test, it is destroyed after it, so the flag holds for the dialog's whole life.
class UiShown {
public:
    // The initialiser reads the old flag before the body overwrites it.
    explicit UiShown(bool shown) : saved_(IsUiShown()) { SetUiShown(shown); }
    ~UiShown() { SetUiShown(saved_); }

private:
    bool saved_;
};

// Text beyond 511 characters is cut, and a window without text gives an empty string because the
// buffer starts zeroed.
std::wstring TextOf(HWND window) {
    wchar_t buffer[512] = {};
    GetWindowTextW(window, buffer, 512);
    return buffer;
}

// Screen coordinates let the edges of two sibling controls be compared directly.
RECT ScreenRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// The text field ends left of the button while Skip is offered, stretches to the button's right
// edge when it is not, and shrinks back when it returns. Showing three times catches a layout that
// only works in one direction.
TEST(PreparingDialogTest, ShowsTheProductNameAndGivesTheTextTheSkipButtonsRoom) {
    UiShown ui(true);
    PreparingDialog dialog;
    // Wine's own libraries name their product "Wine".
    dialog.SetProductName(SystemFile(L"kernel32.dll").c_str());
    const std::wstring product = dialog.GetProductName().Std();
    ASSERT_FALSE(product.empty());

    dialog.Show(L"Checking...", true);
    HWND window = dialog.GetWindow().GetHandle();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(product + L" Setup", TextOf(window));
    EXPECT_EQ(L"Checking...", TextOf(GetDlgItem(window, PreparingWindow::kTextItem)));
    HWND text = GetDlgItem(window, PreparingWindow::kTextItem);
    HWND skip = GetDlgItem(window, PreparingWindow::kSkipItem);
    EXPECT_TRUE(IsWindowVisible(skip));
    const RECT withSkip = ScreenRect(text);
    EXPECT_LT(withSkip.right, ScreenRect(skip).left);

    dialog.ShowString(IDS_PREPARING, false);
    EXPECT_EQ(window, dialog.GetWindow().GetHandle()) << "a shown window is updated in place";
    EXPECT_EQ(L"Preparing...", TextOf(text));
    EXPECT_FALSE(IsWindowVisible(skip));
    const RECT withoutSkip = ScreenRect(text);
    EXPECT_EQ(withSkip.left, withoutSkip.left);
    // A hidden window keeps its rectangle, so the button's edge can still be measured.
    EXPECT_EQ(ScreenRect(skip).right, withoutSkip.right);

    dialog.Show(L"Again", true);
    EXPECT_EQ(withSkip.right, ScreenRect(text).right);

    dialog.CloseWindowSafely();
    EXPECT_FALSE(IsWindow(window)) << "closing on the owning thread is immediate";
    EXPECT_FALSE(dialog.IsShown());
}

TEST(PreparingDialogTest, SkipCountsOnlyWhileOffered) {
    UiShown ui(true);
    PreparingDialog dialog;
    dialog.Show(L"x", false);
    HWND window = dialog.GetWindow().GetHandle();
    // The click notification is sent straight to the dialog, which works although the button is
    // hidden. SendMessageW returns after the message is handled, so the flag can be checked at
    // once.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(PreparingWindow::kSkipItem, BN_CLICKED), 0);
    EXPECT_FALSE(dialog.IsSkipPressed());

    dialog.Show(L"x", true);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(PreparingWindow::kSkipItem, BN_CLICKED), 0);
    EXPECT_TRUE(dialog.IsSkipPressed());
    // The first accepted press disables the button, so the user cannot press it again.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, PreparingWindow::kSkipItem)));
    dialog.CloseWindowSafely();
}

TEST(PreparingDialogTest, HiddenUiShowsNothing) {
    UiShown ui(false);
    PreparingDialog dialog;
    dialog.Show(L"x", true);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(nullptr, dialog.GetWindow().GetHandle());
    // Closing has to cope with a dialog that never got a window.
    dialog.CloseWindowSafely();
}

struct CloseFromWorker {
    PreparingDialog* dialog;
    HWND window;
    std::atomic<bool> goneWhenReturned{false};
};

DWORD WINAPI CloseOnWorker(void* argument) {
    auto* state = static_cast<CloseFromWorker*>(argument);
    state->dialog->CloseWindowSafely();
    // Sampled on the worker right after the close returns. A check made later on the main thread
    // could not tell whether the close had waited.
    state->goneWhenReturned = !IsWindow(state->window);
    return 0;
}

TEST(PreparingDialogTest, CloseFromAWorkerReturnsOnlyOnceTheWindowIsGone) {
    UiShown ui(true);
    PreparingDialog dialog;
    dialog.Show(L"x", false);
    CloseFromWorker state{&dialog, dialog.GetWindow().GetHandle()};
    ASSERT_NE(nullptr, state.window);
    ScopedHandle thread(StartThread(&CloseOnWorker, &state));
    ASSERT_TRUE(thread);
    // A window can be destroyed only by the thread that created it, so this thread must handle
    // messages until the worker ends. Merely waiting for the thread would leave both waiting for
    // each other.
    PumpMessages(thread.Get());
    EXPECT_TRUE(state.goneWhenReturned);
    EXPECT_FALSE(IsWindow(state.window));
    EXPECT_FALSE(dialog.IsShown());
}

// Counts the messages its window receives.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counting WM_APP alone keeps the messages of window creation and destruction out of the
    // total. The user data must point to a live int before the first one arrives.
    if (message == WM_APP) {
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns without waiting for its messages to be handled, so some may still be queued when the job
// ends. That is the situation the pump has to get right.
class PostingJob : public SetupJob {
public:
    PostingJob(HWND target, int count) : target_(target), count_(count) {}
    int Execute(IBootstrapperProgress*, void*) override {
        for (int i = 0; i < count_; ++i) PostMessageW(target_, WM_APP, 0, 0);
        return 0;
    }

private:
    HWND target_;
    int count_;
};

TEST(MessagePumpTest, EveryMessagePostedBeforeTheJobEndedIsProcessed) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &CountingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PumpCounter";
    RegisterClassW(&windowClass);
    // A message-only window is never visible but receives posted messages like any other.
    HWND window = CreateWindowW(L"PumpCounter", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    for (int count : {1, 50, 2000}) {
        int received = 0;
        // The counter is new in each round, so the window must be pointed at it before the job
        // starts posting.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
        PostingJob job(window, count);
        EXPECT_EQ(0, RunWithMessagePump(job));
        EXPECT_EQ(count, received);
    }
    DestroyWindow(window);
}

}  // namespace
