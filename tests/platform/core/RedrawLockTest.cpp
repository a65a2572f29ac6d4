/*
 * Runs RedrawLock on a real window and compares the messages it sends with the state it leaves
 * behind. The window procedure stores the wParam of every WM_SETREDRAW and then lets
 * DefWindowProcW act on it, so a test can hold the list of requests against the WS_VISIBLE bit and
 * the update region. The lock does the second half of its work when it is destroyed, so each test
 * puts it in an inner block and checks the outcome after that block closes.
 */
#include "platform/core/RedrawLock.h"
#include "tests/support/PngSnapshot.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// A window whose procedure records the WM_SETREDRAW requests it gets.
class RecordingWindow {
public:
    RecordingWindow() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = L"TwRedrawLockTest";
        // Room for the object pointer that Proc keeps at offset 0; without these extra bytes
        // SetWindowLongPtrW could not store it there.
        windowClass.cbWndExtra = sizeof(void*);
        // The result is ignored because a second window in the same process finds the class
        // already registered, and creation works with that registration.
        RegisterClassW(&windowClass);
        handle = CreateWindowExW(0, L"TwRedrawLockTest", L"Redraw", WS_POPUP | WS_VISIBLE | WS_BORDER, 30, 30, 200,
                                 120, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        child = CreateWindowExW(0, L"STATIC", L"child", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, handle, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // Paints at once, so a test starts without an update region and one found later comes from
        // the lock.
        UpdateWindow(handle);
    }
    ~RecordingWindow() {
        if (handle)
            DestroyWindow(handle);
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    bool HasUpdateRegion(HWND window) const { return GetUpdateRect(window, nullptr, FALSE) != FALSE; }

    HWND handle = nullptr;
    HWND child = nullptr;
    std::vector<WPARAM> redrawRequests;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // push_back can throw, and an exception must not leave a window procedure. The message
        // reaches DefWindowProcW either way.
        try {
            if (message == WM_NCCREATE) {
                auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
                SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            }
            // Still null for messages that arrive before WM_NCCREATE, hence the check below.
            auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, 0));
            if (self && message == WM_SETREDRAW)
                self->redrawRequests.push_back(wParam);
        } catch (...) {
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST(RedrawLock, SwitchesDrawingOffForTheScopeAndRedrawsAfter) {
    RecordingWindow window;
    ASSERT_NE(window.handle, nullptr);
    ASSERT_FALSE(window.HasUpdateRegion(window.handle));
    bool done = false;
    {
        RedrawLock lock(window.handle);
        lock.SetDoneFlag(&done);
        EXPECT_EQ(window.redrawRequests, std::vector<WPARAM>{FALSE});
        // DefWindowProc takes WS_VISIBLE away while drawing is off.
        EXPECT_FALSE(GetWindowLongW(window.handle, GWL_STYLE) & WS_VISIBLE);
        EXPECT_FALSE(done);
    }
    EXPECT_EQ(window.redrawRequests, (std::vector<WPARAM>{FALSE, TRUE}));
    EXPECT_TRUE(GetWindowLongW(window.handle, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(done);
    // Invalidated with its children.
    EXPECT_TRUE(window.HasUpdateRegion(window.handle));
    EXPECT_TRUE(window.HasUpdateRegion(window.child));
    UpdateWindow(window.handle);
    EXPECT_FALSE(SaveWindowPng(window.handle, L"redraw-lock").empty());
}

TEST(RedrawLock, NoRedrawAndStayLocked) {
    RecordingWindow window;
    ASSERT_NE(window.handle, nullptr);
    {
        RedrawLock lock(window.handle);
        lock.SetNoRedraw(true);
    }
    EXPECT_EQ(window.redrawRequests, (std::vector<WPARAM>{FALSE, TRUE}));
    // The TRUE request is still sent, but nothing is invalidated.
    EXPECT_FALSE(window.HasUpdateRegion(window.handle));

    window.redrawRequests.clear();
    bool done = false;
    {
        RedrawLock lock(window.handle);
        lock.SetStayLocked(true);
        lock.SetDoneFlag(&done);
    }
    // The unlock is carried out and then followed by a new FALSE, so the window ends up with
    // drawing off and the flag set.
    EXPECT_EQ(window.redrawRequests, (std::vector<WPARAM>{FALSE, TRUE, FALSE}));
    EXPECT_TRUE(done);
    EXPECT_FALSE(GetWindowLongW(window.handle, GWL_STYLE) & WS_VISIBLE);
}

TEST(RedrawLock, LeavesAWindowDestroyedInTheScopeAlone) {
    RecordingWindow window;
    bool done = false;
    {
        RedrawLock lock(window.handle);
        lock.SetDoneFlag(&done);
        DestroyWindow(window.handle);
        // Keeps the destructor of the recording window from destroying the same handle twice.
        window.handle = nullptr;
    }
    EXPECT_FALSE(done);
    HWND none = nullptr;
    { RedrawLock lock(none); }
}

}  // namespace
