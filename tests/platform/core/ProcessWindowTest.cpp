#include "platform/core/ProcessWindow.h"
#include <gtest/gtest.h>

namespace {

const wchar_t kClassName[] = L"TwProcessWindowTest";

HWND MakeTopLevel(bool visible) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    HWND window = CreateWindowExW(0, kClassName, L"tw test", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window && visible)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

TEST(ProcessWindow, FindsTheVisibleTopLevelWindowOfTheProcess) {
    EXPECT_EQ(nullptr, FindProcessWindow(GetCurrentProcessId()));
    HWND visible = MakeTopLevel(true);
    // A Wine session whose desktop process started without an X display
    // gives no windows at all, with error 0.
    ASSERT_NE(nullptr, visible) << "no window could be made, error " << GetLastError();
    // Made later, the hidden window comes first in the Z order and must be skipped.
    HWND hidden = MakeTopLevel(false);
    ASSERT_NE(nullptr, hidden);

    EXPECT_EQ(visible, FindProcessWindow(GetCurrentProcessId()));
    ProcessWindowSearch search;
    search.processId = GetCurrentProcessId();
    EXPECT_TRUE(EnumProcessWindowProc(hidden, reinterpret_cast<LPARAM>(&search)));  // skipped: go on
    EXPECT_EQ(nullptr, search.window);
    EXPECT_FALSE(EnumProcessWindowProc(visible, reinterpret_cast<LPARAM>(&search)));  // found: stop
    EXPECT_EQ(visible, search.window);
    ProcessWindowSearch other;
    other.processId = GetCurrentProcessId() + 4;
    EXPECT_TRUE(EnumProcessWindowProc(visible, reinterpret_cast<LPARAM>(&other)));
    EXPECT_EQ(nullptr, other.window);

    FlashWindowCompat(visible);  // looks the flashing function up and calls it
    FlashWindowCompat(visible);  // with the function found before
    DestroyWindow(hidden);
    DestroyWindow(visible);
    EXPECT_EQ(nullptr, FindProcessWindow(GetCurrentProcessId()));
}

}  // namespace
