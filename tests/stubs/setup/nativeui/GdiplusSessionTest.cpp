// The process's GDI+ session: one start, a token kept, and a shutdown that
// happens once and is never followed by a restart. The shutdown runs in a
// child copy of this program, so GDI+ stays up for the other tests.
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "tests/support/ProcessRunner.h"
#include <gtest/gtest.h>

TEST(GdiplusSession, StartsOnceAndKeepsItsToken) {
    const ULONG_PTR token = GdiplusSession::Instance();
    ASSERT_NE(0u, token);
    EXPECT_EQ(token, GdiplusSession::Instance());
}

// Run only as a child (disabled in the normal run): GDI+ is shut down here,
// and again by the exit handler after this returns.
TEST(GdiplusSessionChild, DISABLED_ShutdownEndsTheSessionForGood) {
    ASSERT_NE(0u, GdiplusSession::Instance());
    {
        BitmapPtr image(new Gdiplus::Bitmap(4, 4, PixelFormat32bppARGB));
        ASSERT_EQ(Gdiplus::Ok, image->GetLastStatus());
    }  // every image goes before the session
    GdiplusSession::Shutdown();
    EXPECT_EQ(0u, GdiplusSession::Instance());
    GdiplusSession::Shutdown();
}

TEST(GdiplusSession, ShutsDownOnceEvenWhenAskedAgainAndAtExit) {
    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    ProcessResult result = RunProcess(
        self, L"--gtest_also_run_disabled_tests --gtest_filter=GdiplusSessionChild.DISABLED_ShutdownEndsTheSessionForGood");
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0u, result.exitCode) << std::hex << result.exitCode;  // no crash at exit either
}
