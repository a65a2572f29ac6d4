// Installer units and DPI scaling, with the screen's DPI faked through the
// seam table.
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include <gtest/gtest.h>

// Checks two kinds of scaling. ScaleInstallerRect multiplies by a scale over 12, truncating, with
// the scale either passed in or taken from a process-wide setting. ScaleForDpi, ScaleSizeForDpi
// and CreateDpiScaledBitmap multiply by a DPI over 96, rounding halves up. Unless a DPI is passed
// in, these read it through the seam table, so a test first creates a ScopedFakeSystem and then
// sets FakeSystem().dpi, which can change between calls.
TEST(ScaleInstallerRect, ScalesOriginAndSizeSeparatelyWithIntegerDivision) {
    struct Case {
        int scale;
        RECT in;
        RECT out;
    } cases[] = {
        {18, {10, 10, 20, 20}, {15, 15, 30, 30}},
        {16, {10, 10, 20, 20}, {13, 13, 26, 26}},  // 160/12 = 13, 10*16/12 = 13
        {12, {7, 3, 100, 50}, {7, 3, 100, 50}},    // S = 12 is the identity
        {20, {0, 0, 370, 270}, {0, 0, 616, 450}},
        // The size is scaled on its own: 11*16/12 = 14 + 5*16/12 = 6, not 16*16/12 = 21.
        {16, {11, 1, 16, 2}, {14, 1, 20, 2}},
        {24, {-6, -1, 6, 1}, {-12, -2, 12, 2}},
    };
    for (const Case& c : cases) {
        RECT rect = c.in;
        ScaleInstallerRect(rect, c.scale);
        EXPECT_EQ(c.out.left, rect.left) << c.scale;
        EXPECT_EQ(c.out.top, rect.top) << c.scale;
        EXPECT_EQ(c.out.right, rect.right) << c.scale;
        EXPECT_EQ(c.out.bottom, rect.bottom) << c.scale;
    }
}

TEST(ScaleInstallerRect, UsesTheProcessScaleSetByTheDialog) {
    // The scale is shared by the whole process, so it is put back below; otherwise later tests
    // would scale by 18/12.
    const int saved = GetInstallerUnitScale();
    SetInstallerUnitScale(18);
    RECT rect = {10, 10, 20, 20};
    ScaleInstallerRect(rect);
    SetInstallerUnitScale(0);  // ignored
    EXPECT_EQ(18, GetInstallerUnitScale());
    SetInstallerUnitScale(saved);
    EXPECT_EQ(15, rect.left);
    EXPECT_EQ(30, rect.bottom);
}

TEST(ScaleForDpi, RoundsHalfUpAndLeavesValuesAlone96) {
    struct Case {
        int dpi;
        int value;
        int scaled;
    } cases[] = {
        {96, 10, 10}, {96, -3, -3}, {96, 0, 0},     // unchanged at 96, negative values too
        {120, 10, 13}, {120, 16, 20}, {120, 1, 1},  // 12.5 + 0.5 -> 13; 1.25 -> 1
        {120, 2, 3},                                // 2.5 + 0.5 = 3
        {144, 10, 15}, {144, 29, 44}, {192, 16, 32}, {72, 10, 8},
    };
    ScopedFakeSystem fake;
    for (const Case& c : cases) {
        FakeSystem().dpi = c.dpi;
        EXPECT_EQ(c.scaled, ScaleForDpi(c.value)) << c.value << " at " << c.dpi;
        // The form with an explicit DPI has to agree with the one that asks the seam.
        EXPECT_EQ(c.scaled, ScaleForDpi(c.value, c.dpi));
    }
}

TEST(ScaleSizeForDpi, ChangesNothingAt96AndBothSidesElsewhere) {
    ScopedFakeSystem fake;
    int width = 16;
    int height = 10;
    EXPECT_FALSE(ScaleSizeForDpi(width, height));
    EXPECT_EQ(16, width);
    EXPECT_EQ(10, height);
    // At 120 DPI the factor is 1.25, so 16 becomes 20 and 10 becomes 12.5, rounded up to 13.
    FakeSystem().dpi = 120;
    EXPECT_TRUE(ScaleSizeForDpi(width, height));
    EXPECT_EQ(20, width);
    EXPECT_EQ(13, height);
}

TEST(ScaleForDpi, RealSeamReadsTheScreen) {
    // Wine's screen is 96 DPI unless LogPixels is set in the prefix.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // No ScopedFakeSystem is created here, so the one-argument form has to find the same DPI that
    // GetDeviceCaps just reported.
    EXPECT_EQ(ScaleForDpi(100, dpi), ScaleForDpi(100));
}

class DpiScaledBitmap : public ImageTest {};

TEST_F(DpiScaledBitmap, IsResizedToTheScaledSize) {
    ScopedFakeSystem fake;
    BitmapPtr image = MakeSolidImage(20, 16, 0xFF00FF00);
    FakeSystem().dpi = 120;
    BitmapPtr scaled = CreateDpiScaledBitmap(image.get());
    ASSERT_TRUE(scaled);
    EXPECT_EQ(25u, scaled->GetWidth());
    EXPECT_EQ(20u, scaled->GetHeight());
    EXPECT_EQ(static_cast<Gdiplus::PixelFormat>(PixelFormat32bppARGB), scaled->GetPixelFormat());
    // The centre of the 25 x 20 result keeps the solid colour, alpha included.
    EXPECT_EQ(0xFF00FF00u, PixelAt(scaled.get(), 12, 10));
    // At 96 DPI the caller still gets a bitmap rather than null, at the unchanged size.
    FakeSystem().dpi = 96;
    BitmapPtr same = CreateDpiScaledBitmap(image.get());
    ASSERT_TRUE(same);
    EXPECT_EQ(20u, same->GetWidth());
}
