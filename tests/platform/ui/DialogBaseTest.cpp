// DialogBase on real dialogs: the native UI's empty host template run
// modelessly on its own UI thread and loop, in-memory templates, modal runs
// and the two ways a dialog procedure answers.
#include "platform/ui/DialogBase.h"

#include "platform/core/DialogTemplateWriter.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Holders.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/MessageLoopRegistry.h"
#include "platform/ui/ReflectNotifications.h"
#include "platform/ui/WindowMessages.h"
#include "resources/resource.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include "tests/platform/ui/WindowShot.h"
#include "tests/support/WineCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kProbe = WM_APP + 10;    // taken by the host's filter
constexpr UINT kRepaint = WM_APP + 11;  // brings the host to the front, painted
constexpr int kNextId = 1;
constexpr int kTextId = 1001;

SIZE SizeOf(const RECT& rect) { return SIZE{rect.right - rect.left, rect.bottom - rect.top}; }

SIZE WindowSize(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return SizeOf(rect);
}

SIZE ClientSize(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return SizeOf(rect);
}

std::wstring FaceOf(HFONT font) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    std::vector<BYTE> buffer(4096);
    // The structure is followed by its strings, so the call needs a buffer larger than the
    // structure itself.
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    std::wstring face;
    if (GetOutlineTextMetricsW(screen, static_cast<UINT>(buffer.size()), metrics))
        face = reinterpret_cast<const wchar_t*>(buffer.data() + reinterpret_cast<size_t>(metrics->otmpFaceName));
    // The font goes out of the device context before the release, as it belongs to the dialog and
    // not to this function.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return face;
}

// Template 10123 is 659 x 394 dialog units in "MS Shell Dlg" 8 pt.
void ExpectHostTemplateSize(HWND dialog) {
    RECT units = {0, 0, 659, 394};
    // MapDialogRect uses the dialog's own font, so the comparison holds at any resolution and with
    // any substituted font.
    MapDialogRect(dialog, &units);
    EXPECT_EQ(units.right, ClientSize(dialog).cx);
    EXPECT_EQ(units.bottom, ClientSize(dialog).cy);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW logFont = {};
    ASSERT_TRUE(GetObjectW(font, sizeof(logFont), &logFont));
    HDC screen = GetDC(nullptr);
    const int dotsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A negative lfHeight is the character height without internal leading, in pixels. At 96 dots
    // per inch, 8 points give 8 * 96 / 72, rounded to 11, so -11.
    EXPECT_EQ(-MulDiv(8, dotsPerInch, 72), logFont.lfHeight) << "8 points";
    // The fixed pixel numbers hold for this one font only, so other setups rely on the mapped
    // units above.
    if (RunningUnderWine() && FaceOf(font) == L"Tahoma") {
        // Wine's measurement: with its Tahoma for "MS Shell Dlg" the window is
        // 995 pixels wide, the client 989 (the recorded 616 x 591 height
        // needs a 12-pixel font; Wine 8's Tahoma here has 13: 665 x 640).
        EXPECT_EQ(995, WindowSize(dialog).cx);
        EXPECT_EQ(989, ClientSize(dialog).cx);
    }
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The host the native UI runs: template 10123 with a text and a button added
// at run time, its filter and idle handler registered with the thread's loop.
class HostDialog : public DialogBase, public MessageFilter, public IdleHandler {
public:
    // Returning true means the message is answered with result; false leaves it to the default
    // handling.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(window);
            result = TRUE;
            return true;
        case WM_DESTROY:
            // The loop was given this object's address, so both registrations end with the window.
            // Returning false still lets the base class see the message.
            if (MessageLoop* loop = MessageLoopRegistry::GetMessageLoop()) {
                loop->RemoveMessageFilter(this);
                loop->RemoveIdleHandler(this);
            }
            return false;
        // A window can be destroyed only by the thread that created it, so the test asks for it by
        // message. The wParam becomes the loop's exit code.
        case kMsgQuit:
            ::DestroyWindow(window);
            PostQuitMessage(static_cast<int>(wParam));
            return true;
        case kRepaint:
            SetForegroundWindow(window);
            // RDW_UPDATENOW paints before the call returns, so the sender can take its picture
            // right afterwards.
            RedrawWindow(window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return true;
        // Reached only if the filter let the message through, which the test checks through this
        // flag.
        case kProbe:
            probeDispatched = true;
            return true;
        default:
            return ReflectNotifications(window, message, wParam, lParam, result);
        }
    }
    bool PreTranslateMessage(MSG* message) override {
        if (message->message != kProbe)
            return false;
        // Returning true after this keeps the message from being dispatched; the event tells the
        // test thread that the filter saw it.
        SetEvent(probeSeen.Get());
        return true;
    }
    bool OnIdle() override {
        ++idleCount;
        SetEvent(idleRan.Get());
        return false;
    }

    // Both events are manual-reset: once set they stay set, so a wait that begins late still
    // succeeds.
    ScopedHandle probeSeen{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle idleRan{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Written on the UI thread while the test runs on another, hence the atomics.
    std::atomic<int> idleCount{0};
    std::atomic<bool> probeDispatched{false};

private:
    void OnInitDialog(HWND window) {
        // Controls created at run time do not take over the template's font by themselves, so it
        // is fetched here and handed to each child.
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        AddChild(window, L"STATIC", L"The native UI's empty host dialog (template 10123)", SS_LEFT, kTextId,
                 RECT{12, 12, 400, 22}, font);
        AddChild(window, L"BUTTON", L"Next >", BS_DEFPUSHBUTTON | WS_TABSTOP, kNextId, RECT{592, 370, 647, 384},
                 font);
        // This runs inside Create, so the thread's loop has to be registered before the dialog is
        // created.
        if (MessageLoop* loop = MessageLoopRegistry::GetMessageLoop()) {
            loop->AddMessageFilter(this);
            loop->AddIdleHandler(this);
        }
    }
    static void AddChild(HWND window, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                         RECT units, HFONT font) {
        // The rectangle comes in as dialog units with corners, not sizes: {592, 370, 647, 384} is
        // a button 55 units wide and 14 high.
        MapDialogRect(window, &units);
        HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, units.left, units.top,
                                     units.right - units.left, units.bottom - units.top, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                     nullptr);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
};

// Shared by the test and UI threads. The window is written before ready is set and read after the
// wait, and the exit code is read once the thread has ended, so neither needs a lock.
struct HostRun {
    ScopedHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HostDialog dialog;
    HWND window = nullptr;
    int exitCode = -1;
};

// The UI thread: registers its loop, shows the host modelessly, runs the loop.
DWORD WINAPI HostThread(void* argument) {
    auto* run = static_cast<HostRun*>(argument);
    try {
        MessageLoop loop;
        // Registered before Create, because WM_INITDIALOG looks the loop up to add the filter and
        // the idle handler.
        MessageLoopRegistry::AddMessageLoop(&loop);
        run->window = run->dialog.Create(GetModuleHandleW(nullptr), IDD_EMPTY_HOST, nullptr);
        if (run->window)
            ShowWindow(run->window, SW_SHOW);
        // Set even when Create failed, so the test finds the null window at once instead of
        // waiting ten seconds.
        SetEvent(run->ready.Get());
        if (run->window)
            run->exitCode = loop.Run();
        // The loop is a local object, so its registration is removed before it goes out of scope.
        MessageLoopRegistry::RemoveMessageLoop();
    }
    // An exception may come before ready was set, so the event is set once more after this
    // handler. Setting it twice changes nothing.
    TW_CATCH_AND_PRESENT(nullptr)
    SetEvent(run->ready.Get());
    return 0;
}

TEST(DialogBaseTest, TheEmptyHostTemplateRunsModelessOnItsOwnLoop) {
    HostRun run;
    ScopedHandle thread(StartThread(&HostThread, &run));
    ASSERT_TRUE(thread);
    // The limit turns a UI thread that hangs into a failed test.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.ready.Get(), 10000));
    HWND window = run.window;
    ASSERT_NE(nullptr, window);
    const DWORD uiThread = GetWindowThreadProcessId(window, nullptr);
    EXPECT_NE(GetCurrentThreadId(), uiThread);
    EXPECT_NE(nullptr, MessageLoopRegistry::GetMessageLoop(uiThread));

    EXPECT_EQ(L"Dialog", TextOf(window));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    // WS_CHILD is in the mask but not in the expected value, so this also checks that the host is
    // no child window.
    EXPECT_EQ(static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU | WS_POPUP), style & (WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_CHILD));
    EXPECT_EQ(L"Next >", TextOf(GetDlgItem(window, kNextId)));
    ExpectHostTemplateSize(window);

    // A posted message meets the filter first; taken, it is never dispatched.
    // It re-arms the idle step: the idle handler runs once the queue is empty.
    ResetEvent(run.dialog.idleRan.Get());
    ASSERT_TRUE(PostMessageW(window, kProbe, 0, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.dialog.probeSeen.Get(), 10000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.dialog.idleRan.Get(), 10000));
    // SendMessageW returns only after the UI thread has handled the message, so the window is
    // painted before the screenshot.
    SendMessageW(window, kRepaint, 0, 0);
    EXPECT_FALSE(run.dialog.probeDispatched);

    const std::wstring shot = ScreenshotPath(L"empty_host_10123");
    EXPECT_TRUE(SaveWindowShot(window, shot)) << "screenshot";

    // Sent, not posted: the window is gone when this returns. The loop then ends with 7, which is
    // read only after the thread has finished.
    SendMessageW(window, kMsgQuit, 7, 0);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), 10000));
    EXPECT_EQ(7, run.exitCode);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, run.dialog.GetHwnd());
    EXPECT_EQ(nullptr, MessageLoopRegistry::GetMessageLoop(uiThread));
}

// Answers a fixed value to a few messages, throws on WM_APP + 1, ends a modal
// run with 42 once it is up.
class AnsweringDialog : public DialogBase {
public:
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        switch (message) {
        case WM_INITDIALOG:
            // Posted so that it arrives after initialisation, from within the modal loop. In a
            // modeless dialog the IsModal check below makes it do nothing.
            PostMessageW(window, WM_APP + 3, 0, 0);
            result = TRUE;
            return true;
        case WM_APP:
            result = 0x1234;
            return true;
        case WM_APP + 1:
            // Leaves by exception, so control does not run on into the next case.
            TW_THROW(L"dialog handler failed");
        case WM_APP + 3:
            if (IsModal()) {
                wasModal = true;
                // The object already has a window, so this nested run must be refused with -1. It
                // is tried before EndDialog, while the first run is still up.
                nestedRun = DoModal(Template(), nullptr);
                EndDialog(42);
            }
            return true;
        // For this message and the ones down to WM_QUERYDRAGICON, the system takes the dialog
        // procedure's return value as the answer. WM_APP is answered through DWLP_MSGRESULT
        // instead.
        case WM_CTLCOLORSTATIC:
            result = reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
            return true;
        case WM_VKEYTOITEM:
            result = -2;
            return true;
        case WM_CHARTOITEM:
            result = 3;
            return true;
        case WM_COMPAREITEM:
            result = -1;
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<LRESULT>(LoadIconW(nullptr, IDI_APPLICATION));
            return true;
        default:
            return false;
        }
    }
    void OnFinalMessage(HWND) override { ++finalCalls; }

    // A small DIALOGEX with one button, in memory.
    static const DLGTEMPLATE* Template() {
        // Built on first use and kept for the rest of the process, so the returned pointer stays
        // valid for each dialog made from it.
        static const std::vector<BYTE> bytes = [] {
            DialogTemplateWriter writer;
            writer.DialogEx(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 120, 60, L"Answers", 8, L"MS Shell Dlg");
            writer.ItemEx(WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 10, 10, 50, 14, IDOK,
                          DialogTemplateWriter::kButtonClass, L"OK");
            writer.SetItemCount(1);
            return writer.Take();
        }();
        return reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
    }

    int finalCalls = 0;
    bool wasModal = false;
    INT_PTR nestedRun = 0;
};

TEST(DialogBaseTest, HandledMessagesAnswerThroughMsgResultOrDirectlyAsTheDialogManagerExpects) {
    // Collects what would otherwise be presented to the user, so the failure below can be
    // examined.
    RecordingCrashReportHook hook;
    ScopedCrashReportHook scoped(&hook);
    AnsweringDialog dialog;
    HWND window = dialog.Create(AnsweringDialog::Template(), nullptr);
    ASSERT_NE(nullptr, window);
    // The refused second call must leave the first window attached, since the rest of the test
    // goes on using it.
    EXPECT_EQ(nullptr, dialog.Create(AnsweringDialog::Template(), nullptr)) << "one window per object";
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_NE(nullptr, GetDlgItem(window, IDOK));

    const struct {
        UINT message;
        LRESULT expected;
    } cases[] = {
        {WM_APP, 0x1234},  // DWLP_MSGRESULT
        {WM_CTLCOLORSTATIC, reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH))},
        {WM_VKEYTOITEM, -2},
        {WM_CHARTOITEM, 3},
        {WM_COMPAREITEM, -1},
        {WM_QUERYDRAGICON, reinterpret_cast<LRESULT>(LoadIconW(nullptr, IDI_APPLICATION))},
        {WM_APP + 2, 0},  // not handled: the dialog manager's default
    };
    // Each send runs the dialog procedure directly on this thread, so no message loop is needed.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, SendMessageW(window, c.message, 0, 0)) << std::hex << c.message;

    // The exception must end inside the dialog procedure, as it may not pass through the system's
    // frames. The sender gets 0 and the failure is presented once.
    EXPECT_EQ(0, SendMessageW(window, WM_APP + 1, 0, 0));
    ASSERT_EQ(1u, hook.presented.size());
    EXPECT_NE(std::wstring::npos, hook.presented[0].details.find(L"dialog handler failed"));
    EXPECT_EQ(0x1234, SendMessageW(window, WM_APP, 0, 0)) << "still served after the failure";

    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_EQ(nullptr, dialog.GetHwnd());
    EXPECT_EQ(1, dialog.finalCalls);
}

TEST(DialogBaseTest, AModalRunFromMemoryEndsWithItsResultAndLeavesTheObjectReusable) {
    AnsweringDialog dialog;
    // The start message leads to the refused nested run and then to EndDialog(42), which DoModal
    // returns. The second pass shows that the object can be used again, with one more final call
    // per run.
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(42, dialog.DoModal(AnsweringDialog::Template(), nullptr));
        EXPECT_TRUE(dialog.wasModal);
        EXPECT_EQ(-1, dialog.nestedRun) << "no second run while attached";
        EXPECT_FALSE(dialog.IsModal());
        EXPECT_EQ(nullptr, dialog.GetHwnd());
        EXPECT_EQ(run, dialog.finalCalls);
    }
}

TEST(DialogBaseTest, TheHostTemplateInMemoryMeasuresAsTheResource) {
    DialogTemplateWriter writer;
    // No items are written, and units, title and font equal those of the resource, so both windows
    // must come out the same size.
    writer.DialogEx(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 659, 394, L"Dialog", 8, L"MS Shell Dlg");
    AnsweringDialog fromResource;
    AnsweringDialog fromMemory;
    HWND resource = fromResource.Create(GetModuleHandleW(nullptr), IDD_EMPTY_HOST, nullptr);
    HWND memory = fromMemory.Create(writer.Get(), nullptr);
    ASSERT_NE(nullptr, resource);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(WindowSize(resource).cx, WindowSize(memory).cx);
    EXPECT_EQ(WindowSize(resource).cy, WindowSize(memory).cy);
    ExpectHostTemplateSize(memory);
    fromResource.DestroyWindow();
    fromMemory.DestroyWindow();
}

TEST(DialogBaseTest, ADialogOutlivingItsObjectGetsTheDefaultHandling) {
    // Held by pointer so that the object can be destroyed while its window lives on.
    auto dialog = std::make_unique<AnsweringDialog>();
    HWND window = dialog->Create(AnsweringDialog::Template(), nullptr);
    ASSERT_NE(nullptr, window);
    dialog.reset();
    // The object would have answered 0x1234; 0 shows that it is no longer called. The user slot is
    // 0 as well, so nothing there refers to freed memory.
    EXPECT_EQ(0, SendMessageW(window, WM_APP, 0, 0));
    EXPECT_EQ(0, GetWindowLongPtrW(window, DWLP_USER));
    // With the object gone, the window can be removed only through its handle.
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
