// Text styles of a real package turned into fonts and colours.
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "platform/ui/GdiScopes.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>

namespace {

// Loads TextStyleCache from an installer package and reads the resulting fonts back through
// GetObjectW. The package is built once for the suite and shared through a static pointer, while
// each test makes its own cache. Load fills the cache from the table at a given resolution, after
// which GetFont, GetColor and FindStyle answer by style name. ForwardingDbSupport stands between
// cache and package where a test has to count table reads, replace a property or offer an empty
// table.
class TextStyles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new UiTestPackage;
        ASSERT_TRUE(package_->AddStandardRows());
        ASSERT_TRUE(package_->Open());
    }
    static void TearDownTestSuite() {
        delete package_;
        package_ = nullptr;
    }
    // Stops a test here if the suite's set-up left no open package, before its body uses the
    // pointer.
    void SetUp() override { ASSERT_TRUE(package_ && package_->Db()); }

    // Reads the logical font behind a handle. The size check fails for a null or invalid handle,
    // and the zeroed structure is then returned.
    static LOGFONTW FontOf(HFONT font) {
        LOGFONTW log = {};
        EXPECT_EQ(static_cast<int>(sizeof(log)), GetObjectW(font, sizeof(log), &log));
        return log;
    }

    static UiTestPackage* package_;
};
UiTestPackage* TextStyles::package_ = nullptr;

}  // namespace

TEST_F(TextStyles, PointSizesFollowTheVerticalResolution) {
    TextStyleCache at96;
    ASSERT_TRUE(at96.Load(package_->Db(), 96));
    // Height is points times DPI over 72: 9 * 96 / 72 = 12. It is negative because GDI takes a
    // negative lfHeight as character height rather than cell height.
    EXPECT_EQ(-12, FontOf(at96.GetFont(L"Body9")).lfHeight);
    EXPECT_EQ(-16, FontOf(at96.GetFont(L"TitleFont")).lfHeight);

    TextStyleCache at120;
    ASSERT_TRUE(at120.Load(package_->Db(), 120));
    // The same 9 points at 120 DPI give 9 * 120 / 72 = 15.
    EXPECT_EQ(-15, FontOf(at120.GetFont(L"Body9")).lfHeight);
    EXPECT_EQ(-20, FontOf(at120.GetFont(L"TitleFont")).lfHeight);
}

TEST_F(TextStyles, KeepsTheResolutionNotTheDeviceContext) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    TextStyleCache cache;
    int dpi = 0;
    {
        // The inner scope releases the device context before any font is asked for, so a cache
        // that had kept the handle would be caught.
        ClientDC dc(window);
        ASSERT_TRUE(dc.IsValid());
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ASSERT_TRUE(cache.Load(package_->Db(), dc.Get()));
    }
    DestroyWindow(window);
    // The context is released and its window gone; the fonts still get the
    // resolution the load saw.
    EXPECT_EQ(-MulDiv(9, dpi, 72), FontOf(cache.GetFont(L"Body9")).lfHeight);
    EXPECT_NE(0, FontOf(cache.GetFont(L"TitleFont")).lfHeight);
}

TEST_F(TextStyles, StyleBitsAndColours) {
    TextStyleCache cache;
    ASSERT_TRUE(cache.Load(package_->Db(), 96));
    // 5 is 1 (bold) plus 4 (underline), so italic and strikeout have to stay off.
    const LOGFONTW boldUnder = FontOf(cache.GetFont(L"BoldUnder"));  // StyleBits 5
    EXPECT_EQ(FW_BOLD, boldUnder.lfWeight);
    EXPECT_TRUE(boldUnder.lfUnderline);
    EXPECT_FALSE(boldUnder.lfItalic);
    EXPECT_FALSE(boldUnder.lfStrikeOut);
    EXPECT_STREQ(L"Tahoma", boldUnder.lfFaceName);
    // A COLORREF keeps red in its lowest byte, so 255 is pure red.
    EXPECT_EQ(static_cast<COLORREF>(255), cache.GetColor(L"BoldUnder"));

    const LOGFONTW plain = FontOf(cache.GetFont(L"Body9"));
    EXPECT_EQ(FW_NORMAL, plain.lfWeight);
    EXPECT_FALSE(plain.lfUnderline);
    EXPECT_EQ(static_cast<COLORREF>(0x123456), cache.GetColor(L"Body9"));
}

TEST_F(TextStyles, OneFontAStyleAndUnknownStylesTakeTheDefault) {
    ForwardingDbSupport db(package_->Db());
    TextStyleCache cache;
    ASSERT_TRUE(cache.Load(&db, 96));
    ASSERT_TRUE(cache.Load(&db, 120));  // filled already: nothing is read again
    EXPECT_EQ(1, db.readTableCalls);

    HFONT body = cache.GetFont(L"Body9");
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(body, cache.GetFont(L"Body9"));
    // Still the 96 DPI height: the second Load returned true without changing the resolution, or
    // this would be -15.
    EXPECT_EQ(-12, FontOf(body).lfHeight);

    // DefaultUIFont is DlgFont (8 pt).
    HFONT dialogFont = cache.GetFont(L"DlgFont");
    ASSERT_NE(nullptr, dialogFont);
    // An unknown name gives the very same font handle as the default style, not a second font with
    // equal properties.
    EXPECT_EQ(dialogFont, cache.GetFont(L"NoSuchStyle"));
    EXPECT_EQ(dialogFont, cache.GetFont(L""));
    EXPECT_EQ(dialogFont, cache.GetFont(L"body9"));  // names are exact
    // 8 * 96 / 72 is 10.67, rounded to 11.
    EXPECT_EQ(-11, FontOf(dialogFont).lfHeight);
    EXPECT_EQ(cache.FindStyle(L"DlgFont"), cache.GetDefaultStyle());
    // FindStyle does not fall back to the default, so a caller can tell a missing style from a
    // present one.
    EXPECT_EQ(nullptr, cache.FindStyle(L"NoSuchStyle"));
}

TEST_F(TextStyles, WithoutStyleOrDefaultThereIsNoFont) {
    ForwardingDbSupport db(package_->Db());
    // Points the default at a style the table does not have, which takes the fallback away while
    // the real rows still load.
    db.properties[L"DefaultUIFont"] = L"Missing";
    TextStyleCache cache;
    ASSERT_TRUE(cache.Load(&db, 96));
    EXPECT_EQ(nullptr, cache.GetDefaultStyle());
    EXPECT_EQ(nullptr, cache.GetFont(L"NoSuchStyle"));
    // Without a style the colour is 0, which is black.
    EXPECT_EQ(static_cast<COLORREF>(0), cache.GetColor(L"NoSuchStyle"));
    EXPECT_NE(nullptr, cache.GetFont(L"Body9"));
}

TEST_F(TextStyles, EmptyTableLoadsAgainAndDuplicateNamesKeepTheFirstRow) {
    ForwardingDbSupport empty;  // reads nothing
    TextStyleCache cache;
    EXPECT_FALSE(cache.Load(&empty, 96));
    EXPECT_FALSE(cache.Load(&empty, 96));
    // A load that found no rows does not count as done, so the second call read the table again.
    EXPECT_EQ(2, empty.readTableCalls);
    EXPECT_EQ(nullptr, cache.GetFont(L"Body9"));

    // The TextStyle key keeps real packages from holding one name twice.
    EXPECT_TRUE(cache.OnRow({L"Twice", L"Tahoma", L"10", L"1", L"2"}));
    // The second row is accepted with true but changes nothing, so the checks below see the first
    // row's values.
    EXPECT_TRUE(cache.OnRow({L"Twice", L"Courier New", L"20", L"2", L"0"}));
    const TextStyleEntry* entry = cache.FindStyle(L"Twice");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(L"Tahoma", entry->FaceName);
    EXPECT_EQ(10, entry->Size);
    EXPECT_EQ(1, entry->Color);
    EXPECT_EQ(2, entry->StyleBits);
    EXPECT_TRUE(cache.Load(&empty, 96));  // holds a style now
}
