// The theme, contrast and shield tests: the facts asked once, through the
// seam table, and the shield decision.
#include "stubs/setup/nativeui/ThemeSupport.h"
#include "stubs/setup/nativeui/UxThemeLibrary.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <thread>
#include <vector>

// Checks how answers about the system are cached and what is decided from them. High contrast,
// administrator rights and the presence of the theme library are asked through the seam table once
// and then kept. A new ScopedFakeSystem starts with fresh settings, counters and cached answers,
// so a test sets its values before the first question. The theme tests compare the cached helpers
// with UxThemeLibrary, and the shield test counts the messages that reach a real button.
TEST(ProcessFacts, AreAskedOnceAndAskedAgainUnderANewGuard) {
    {
        ScopedFakeSystem fake;
        FakeSystem().highContrast = true;
        FakeSystem().admin = false;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(IsHighContrastOn());
            EXPECT_FALSE(HasAdminRightsOnce());
            EXPECT_TRUE(IsUxThemeAvailable());
        }
        FakeSystem().highContrast = false;  // kept: the process asked already
        EXPECT_TRUE(IsHighContrastOn());
        EXPECT_EQ(1, FakeSystem().highContrastAsks);
        EXPECT_EQ(1, FakeSystem().adminAsks);
        EXPECT_EQ(1, FakeSystem().uxThemeAsks);
    }
    ScopedFakeSystem again;
    EXPECT_FALSE(IsHighContrastOn());
    EXPECT_EQ(1, FakeSystem().highContrastAsks);
}

// The first question may come from several threads at once, and the seam still has to be asked a
// single time, with the same answer given to the threads that waited.
TEST(ProcessFacts, ConcurrentFirstCallsAskOnce) {
    ScopedFakeSystem fake;
    FakeSystem().highContrast = true;
    std::vector<std::thread> threads;
    std::vector<int> answers(8, 0);
    // Each thread writes only its own slot, so the vector needs no lock. The two answers are
    // packed as 1 and 2, so 3 means both were true; admin keeps the fake's default of true.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&answers, i] { answers[i] = (IsHighContrastOn() ? 1 : 0) + (HasAdminRightsOnce() ? 2 : 0); });
    // Joining comes before the counters and answers are read, as they may still be changing until
    // then.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, FakeSystem().highContrastAsks);
    EXPECT_EQ(1, FakeSystem().adminAsks);
    for (int answer : answers)
        EXPECT_EQ(3, answer);
}

TEST(ThemeTests, FollowTheLibraryAndTheSeams) {
    ScopedFakeSystem fake;
    UxThemeLibrary library;
    ASSERT_TRUE(library.IsValid()) << library.GetLoadError();
    // Wine: IsThemeActive = IsAppThemed = 1.
    EXPECT_EQ(library.IsThemeActive(), IsVisualThemeActive(false));
    EXPECT_EQ(library.IsThemeActive(), IsVisualThemeActive(true));
    EXPECT_EQ(library.IsAppThemed(), IsThemingEnabled());
    FakeSystem().vista = false;
    // The argument makes Vista a condition: with true an earlier system counts as unthemed, while
    // with false only the library's answer matters.
    EXPECT_FALSE(IsVisualThemeActive(true));
    EXPECT_EQ(library.IsThemeActive(), IsVisualThemeActive(false));

    // A second guard is used because the first may already hold a cached answer about the library,
    // and changing uxThemeLoads would then have no effect.
    ScopedFakeSystem noUxTheme;
    FakeSystem().uxThemeLoads = false;
    EXPECT_FALSE(IsUxThemeAvailable());
    EXPECT_FALSE(IsThemingEnabled());
}

// After Close the methods can still be called and give fixed answers: false, a null theme handle
// or E_NOTIMPL.
TEST(UxThemeLibraryTest, AnUnloadedLibraryAnswersAsNoTheme) {
    UxThemeLibrary library;
    library.Close();
    EXPECT_FALSE(library.IsThemeActive());
    EXPECT_FALSE(library.IsAppThemed());
    EXPECT_EQ(nullptr, library.OpenThemeData(nullptr, L"BUTTON"));
    EXPECT_EQ(E_NOTIMPL, library.BufferedPaintUnInit());
}

namespace {

// Written by ShieldRecorder and reset for every case; the sends and the checks happen on the
// test's own thread.
int g_shieldMessages = 0;
LPARAM g_shieldValue = 0;

// Counts BCM_SETSHIELD on its way to the button and passes every message on, so the button goes on
// working as usual.
LRESULT CALLBACK ShieldRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == BCM_SETSHIELD) {
        ++g_shieldMessages;
        g_shieldValue = lParam;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

TEST(SetElevationShield, IsAskedForOnVistaWithoutAdministratorRightsOnly) {
    struct Case {
        bool vista;
        bool admin;
        int messages;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}, {false, true, 0}};
    HWND button = CreateWindowExW(0, L"BUTTON", L"Install", WS_POPUP | BS_PUSHBUTTON, 0, 0, 80, 24, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    // Must be in place before the first SetElevationShield call, or its message would go
    // uncounted. The procedure and the id 1 together name this subclass when it is removed.
    ASSERT_TRUE(SetWindowSubclass(button, &ShieldRecorder, 1, 0));
    for (const Case& c : cases) {
        ScopedFakeSystem fake;
        FakeSystem().vista = c.vista;
        FakeSystem().admin = c.admin;
        g_shieldMessages = 0;
        g_shieldValue = 0;
        SetElevationShield(button);
        // The second call shows that the shield message is sent each time, while the question
        // about administrator rights is not repeated.
        SetElevationShield(button);
        // Wine answers BCM_SETSHIELD with 0 and draws no shield: the decision is what is tested.
        EXPECT_EQ(2 * c.messages, g_shieldMessages) << c.vista << c.admin;
        // The value is looked at only if a message was expected; otherwise it is still the 0 set
        // above.
        if (c.messages) {
            EXPECT_EQ(TRUE, g_shieldValue);
        }
        // At most one rather than exactly one, since before Vista the decision does not depend on
        // the rights.
        EXPECT_LE(FakeSystem().adminAsks, 1);
    }
    RemoveWindowSubclass(button, &ShieldRecorder, 1);
    DestroyWindow(button);
}
