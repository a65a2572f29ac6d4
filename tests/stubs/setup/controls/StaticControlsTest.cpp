// The static controls built from real packages: Text (sizes, property
// refresh, mapped texts), the creation styles of every kind, Icon sizes,
// Bitmap pictures (high contrast, own size, mirroring) and GIF commands.
#include "stubs/setup/controls/BitmapControl.h"
#include "stubs/setup/controls/IconControl.h"
#include "stubs/setup/controls/TextControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/nativeui/AnimatedImage.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include <gtest/gtest.h>
#include <thread>

using namespace controls_test;
using control_test::RecordValues;
using control_test::WindowText;

namespace {

// Cuts each wide character down to one char, which keeps ASCII text readable. It only labels
// failure messages, so nothing is compared through it.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// GDI+'s ImageFormatBMP (the program takes gdiplus.dll through delay-load
// thunks, without its import library's GUIDs).
constexpr GUID kImageFormatBmp = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// A null handle, or one GetObject cannot describe, gives 0 x 0, so a missing picture fails the
// size checks instead of leaving garbage in them.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof(info), &info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// Reads the pixel through a memory DC. The bitmap must not be selected into another DC at the
// time, because GDI allows it in one only. The old object goes back before DeleteDC, so the
// caller's bitmap is left free for the next use.
COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const COLORREF colour = GetPixel(memory, x, y);
    SelectObject(memory, old);
    DeleteDC(memory);
    return colour;
}

// Publishes on a thread of its own, as a control-event publisher does.
bool PublishElsewhere(EventDispatcher& dispatcher, const Event& event) {
    bool answer = false;
    // The lambda writes the local answer by reference, so the join must come before the return.
    // The join serves no messages: a subscriber that sent one to a window of this thread and
    // waited for the reply would hang here.
    std::thread publisher([&] { answer = dispatcher.Publish(event); });
    publisher.join();
    return answer;
}

}  // namespace

// Each run of digits counts units of 512 bytes: 2048 is halved to 1024 KB and shown as 1 MB, and 3
// gives 1.50 KB. Text around the runs is kept, several runs in one text are converted separately,
// and leading zeros drop out, so 00010 becomes 5 KB.
TEST(TextControlSizes, DigitRunsBecomeSizesOfHalfKilobytes) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } rows[] = {
        {L"2048", L"1 MB"},
        {L"Disk 2: 400", L"Disk 1 KB: 200 KB"},
        {L"3", L"1.50 KB"},
        {L"No digits here", L"No digits here"},
        {L"", L""},
        {L"0", L"0 KB"},
        {L"-20", L"-10 KB"},  // the sign is text; the run is 20
        {L"x00010y", L"x5 KBy"},
        // The largest run that fits, and one past it, which stays as written.
        {L"9223372036854775807", nullptr},
        {L"9223372036854775808 and 2", L"9223372036854775808 and 1 KB"},
        {L"123456789012345678901234567890", L"123456789012345678901234567890"},
    };
    for (const auto& row : rows) {
        const std::wstring shown = TextControl::FormatSizeRuns(row.text);
        // A null expectation asks only that the text changed. It serves the largest run, where the
        // exact wording does not matter but the conversion must still take place.
        if (row.shown)
            EXPECT_EQ(row.shown, shown) << Narrow(row.text);
        else
            EXPECT_NE(row.text, shown) << Narrow(row.text);
    }

    // Without the FormatSize attribute nothing changes.
    MergedControlRecord plain(RecordValues(L"D", L"T", L"Text", 0, 0, 10, 10, 0x3));
    // Differs from the plain record only in bit 0x80000, the one that turns the size formatting
    // on.
    MergedControlRecord sized(RecordValues(L"D", L"T", L"Text", 0, 0, 10, 10, 0x80003));
    // Declared after both records, so it is destroyed before the records it was pointed at. One
    // control serves both cases because SetRecord swaps the attributes that FormatSizeText goes
    // by.
    TextControl control(nullptr, nullptr);
    control.SetRecord(&plain);
    EXPECT_EQ(L"2048", control.FormatSizeText(L"2048"));
    control.SetRecord(&sized);
    EXPECT_EQ(L"1 MB", control.FormatSizeText(L"2048"));
}

class TextControlTest : public PackageControlsTest {
protected:
    void TearDown() override {
        PackageControlsTest::TearDown();
        // The mappings are loaded through a free function and belong to no fixture member, so the
        // base class's teardown has no handle on them. This call with no database follows the load
        // made from the test's package.
        LoadEventMappings(nullptr);
    }
};

// Need and Other name the same property, but only Need's text refers to it; Mapped has no property
// and takes its text from an event. The three are built together so that each publish can be
// checked against the controls it must leave alone.
TEST_F(TextControlTest, FollowsItsOwnPropertyAndShowsMappedTextsAsTheyCome) {
    ASSERT_TRUE(InsertDialog(*package_, L"Disk", 300, 100, L"Need"));
    ASSERT_TRUE(package_->SetProperty(L"DISKNEEDED", L"2048"));
    ASSERT_TRUE(InsertControl(*package_, L"Disk", L"Need", L"Text", 10, 10, 200, 15, 0x80003, L"DISKNEEDED",
                              L"Needed: [DISKNEEDED]", L"Other"));
    ASSERT_TRUE(InsertControl(*package_, L"Disk", L"Other", L"Text", 10, 30, 200, 15, 0x3, L"DISKNEEDED",
                              L"Fixed text", L"Mapped"));
    ASSERT_TRUE(InsertControl(*package_, L"Disk", L"Mapped", L"Text", 10, 50, 200, 15, 0x80003, nullptr, L"0",
                              L"Need"));
    // The mapping table is created and filled before the package is opened. Its one row ties the
    // ActionText event to the Text attribute of Mapped, and of no other control.
    ASSERT_TRUE(package_->Execute(L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) "
                                 L"NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY "
                                 L"`Dialog_`, `Control_`, `Event`)"));
    ASSERT_TRUE(package_->Insert(L"EventMapping", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                                {L"Disk", L"Mapped", L"ActionText", L"Text"}));
    OpenPackage(L"Disk");
    // Comes before the builds, so the mapping is already in place when Mapped is created.
    LoadEventMappings(package_->Db());
    NativeControl* need = Build(L"Need");
    NativeControl* other = Build(L"Other");
    NativeControl* mapped = Build(L"Mapped");
    ASSERT_TRUE(need && other && mapped);
    EXPECT_EQ(L"Needed: 1 MB", WindowText(need->GetWindow()));
    EXPECT_EQ(L"0 KB", WindowText(mapped->GetWindow()));

    // Writing the property does not by itself change the window: the text still reads 1 MB after
    // this and after the event in the wrong case. Only the event with the exact name brings the
    // refresh, and 4096 halves to 2048 KB, shown as 2 MB.
    ASSERT_TRUE(package_->Db()->SetProperty(L"DISKNEEDED", L"4096"));
    // Another letter case is another property.
    dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"diskneeded"));
    EXPECT_EQ(L"Needed: 1 MB", WindowText(need->GetWindow()));
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"DISKNEEDED")));
    EXPECT_EQ(L"Needed: 2 MB", WindowText(need->GetWindow()));
    EXPECT_EQ(L"Fixed text", WindowText(other->GetWindow()));

    // A mapped text is shown as it comes, FormatSize or not.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::ActionText, L"4096")));
    // Formatting would have made this 2 MB. The control does have the size bit, as its initial 0
    // shown as 0 KB proves.
    EXPECT_EQ(L"4096", WindowText(mapped->GetWindow()));
    mapped->UnsubscribeEvents();
    // The return value is left unchecked; what counts is that the window keeps the text it had
    // before the control unsubscribed.
    dispatcher_.Publish(Event(EventIds::ActionText, L"later"));
    EXPECT_EQ(L"4096", WindowText(mapped->GetWindow()));
}

TEST_F(PackageControlsTest, EachKindCreatesItsStaticWindow) {
    ASSERT_TRUE(InsertDialog(*package_, L"Kinds", 300, 200, L"Plain"));
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        // Bits of the Windows Installer Control table: 0x1 is visible and 0x2 enabled, so rows
        // with 0x1 alone expect WS_DISABLED. In Bare, 0x20 gives the right-to-left reading order,
        // 0x10000 transparency, 0x20000 SS_NOPREFIX and 0x40000 SS_ENDELLIPSIS.
        int attributes;
        // For Icon and Bitmap this names the picture. Neither name exists in the package, and the
        // windows must be created all the same.
        const wchar_t* text;
        DWORD style;  // beyond WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE
        DWORD exStyle;
        // Text controls carry their own text, the lines and the icon their type, and the bitmap
        // its control name.
        const wchar_t* windowText;
        bool tabStop;
        // What the control reports, which is not the same as WS_EX_TRANSPARENT: Plain has that
        // style yet reports false, while Mark and Picture report true without it.
        bool transparent;
    } rows[] = {
        {L"Plain", L"Text", 0x3, L"Plain", 0, WS_EX_TRANSPARENT, L"Plain", true, false},
        {L"Bare", L"Text", 0x70023, L"&Bare", SS_NOPREFIX | SS_ENDELLIPSIS, WS_EX_TRANSPARENT | WS_EX_RTLREADING,
         L"&Bare", true, true},
        {L"Off", L"Text", 0x1, L"Off", WS_DISABLED, WS_EX_TRANSPARENT, L"Off", true, false},
        // SS_SUNKEN brings the system's WS_EX_STATICEDGE.
        {L"Rule", L"Line", 0x3, nullptr, SS_ETCHEDHORZ | SS_SUNKEN, WS_EX_STATICEDGE, L"Line", false, false},
        {L"Post", L"VLine", 0x1, nullptr, WS_DISABLED | SS_ETCHEDVERT | SS_SUNKEN, WS_EX_STATICEDGE, L"VLine", false,
         false},
        {L"Mark", L"Icon", 0x100003, L"NoSuchIcon", SS_ICON | SS_CENTERIMAGE, 0, L"Icon", false, true},
        {L"Picture", L"Bitmap", 0x3, L"NoSuchPicture", SS_BITMAP | SS_CENTERIMAGE, 0, L"Picture", false, true},
    };
    int y = 0;
    for (const auto& row : rows) {
        // The step is added before use, so the rows sit at 20, 40 and so on to 140. At 15 units
        // high they do not overlap.
        ASSERT_TRUE(InsertControl(*package_, L"Kinds", row.name, row.type, 10, y += 20, 100, 15, row.attributes,
                                  nullptr, row.text, nullptr));
    }
    OpenPackage(L"Kinds");
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        NativeControl* control = Build(row.name);
        ASSERT_NE(nullptr, control);
        HWND window = control->GetWindow();
        ASSERT_NE(nullptr, window);
        const DWORD base = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE;
        // Compared whole, so a style bit too many fails as surely as a missing one.
        EXPECT_EQ(base | row.style, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
        // WS_EX_NOPARENTNOTIFY is masked out and the rows need not list it; every other extended
        // bit must match.
        EXPECT_EQ(row.exStyle, static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)) & ~WS_EX_NOPARENTNOTIFY);
        EXPECT_EQ(row.windowText, WindowText(window));
        EXPECT_EQ(row.tabStop, control->IsTabStop());
        EXPECT_EQ(row.transparent, control->IsTransparent());
        EXPECT_FALSE(control->CanDisable());
    }
}

TEST_F(PackageControlsTest, IconsTakeTheirSizeFromTheAttributesOrTheWindow) {
    SetInstallerUnitScale(12);  // one unit a pixel
    ASSERT_TRUE(InsertDialog(*package_, L"Icons", 300, 200, L"Wide"));
    ASSERT_TRUE(InsertBinary(*package_, L"SizedIcon", MakeIconFile({{48, RGB(0, 128, 255)}})));
    const struct {
        const wchar_t* name;
        int width, height, attributes;
        const wchar_t* text;
        // Without a size attribute each side of the window drops to the nearest of 16, 32 and 48
        // below it: 40 x 20 asks for 32 x 16. A side under 16 asks for 0, which leaves it to the
        // icon, so Narrow loads 48 wide from the 48-pixel file. The bits 0x200000 and 0x400000 ask
        // for 16 and 32, both together for 48, whatever the window's size. An icon that is not
        // found leaves the request at 0 x 0.
        SIZE requested;
        SIZE loaded;
        // Exactly one of the two styles is expected: SS_CENTERIMAGE when bit 0x100000 fixes the
        // size, as in Fixed, and SS_REALSIZECONTROL otherwise.
        DWORD sizing;
    } rows[] = {
        {L"Wide", 40, 20, 0x1, L"SizedIcon", {32, 16}, {32, 16}, SS_REALSIZECONTROL},
        {L"Narrow", 10, 40, 0x1, L"SizedIcon", {0, 32}, {48, 32}, SS_REALSIZECONTROL},
        {L"Big", 20, 20, 0x600001, L"SizedIcon", {48, 48}, {48, 48}, SS_REALSIZECONTROL},
        {L"Small", 64, 64, 0x200001, L"SizedIcon", {16, 16}, {16, 16}, SS_REALSIZECONTROL},
        {L"Fixed", 64, 64, 0x500001, L"SizedIcon", {32, 32}, {32, 32}, SS_CENTERIMAGE},
        {L"Missing", 32, 32, 0x1, L"NoSuchIcon", {0, 0}, {0, 0}, SS_REALSIZECONTROL},
    };
    int x = 0;
    for (const auto& row : rows) {
        ASSERT_TRUE(InsertControl(*package_, L"Icons", row.name, L"Icon", x, 10, row.width, row.height,
                                  row.attributes, nullptr, row.text));
        // Wider than the widest control, 64, so that neighbours do not cover each other in the
        // screenshot.
        x += 70;
    }
    OpenPackage(L"Icons");
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        auto* icon = static_cast<IconControl*>(Build(row.name));
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(row.requested.cx, icon->GetRequestedSize().cx);
        EXPECT_EQ(row.requested.cy, icon->GetRequestedSize().cy);
        const SIZE loaded = IconSize(icon->GetIcon());
        EXPECT_EQ(row.loaded.cx, loaded.cx);
        EXPECT_EQ(row.loaded.cy, loaded.cy);
        // The window must show the very handle the control holds, not a copy.
        EXPECT_EQ(reinterpret_cast<LRESULT>(icon->GetIcon()), SendMessageW(icon->GetWindow(), STM_GETICON, 0, 0));
        const DWORD style = static_cast<DWORD>(GetWindowLongW(icon->GetWindow(), GWL_STYLE));
        EXPECT_EQ(row.sizing, style & (SS_REALSIZECONTROL | SS_CENTERIMAGE));
    }
    // RDW_UPDATENOW paints before the call returns, so the screenshot does not catch unpainted
    // windows. Only the saving is checked, not what the picture shows.
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(100);
    const std::wstring shot = ShotPath(L"icons");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));
}

TEST_F(PackageControlsTest, BitmapsShowTheirPictureUnlessHighContrastIsOn) {
    ASSERT_TRUE(InsertDialog(*package_, L"Pictures", 300, 200, L"Stretched"));
    ASSERT_TRUE(InsertBinary(*package_, L"Still", MakeSolidBmp(30, 10, RGB(10, 200, 30))));
    // 120 x 60 and 60 x 30 units: 160 x 80 and 80 x 40 pixels.
    ASSERT_TRUE(InsertControl(*package_, L"Pictures", L"Stretched", L"Bitmap", 0, 0, 120, 60, 0x1, nullptr, L"Still"));
    // Bit 0x100000 keeps the picture at its own 30 x 10 pixels although the window is 80 x 40.
    ASSERT_TRUE(InsertControl(*package_, L"Pictures", L"Natural", L"Bitmap", 0, 70, 60, 30, 0x100001, nullptr, L"Still"));
    ASSERT_TRUE(InsertControl(*package_, L"Pictures", L"Missing", L"Bitmap", 130, 0, 60, 30, 0x1, nullptr, L"NoSuchPicture"));
    OpenPackage(L"Pictures");
    for (bool highContrast : {false, true}) {
        SCOPED_TRACE(highContrast ? "high contrast" : "normal");
        ScopedFakeSystem fake;
        // Set before the controls are built, so they are created under the setting being tested.
        // The fake lives for one pass of the loop.
        FakeSystem().highContrast = highContrast;
        // The second pass builds controls of the same names, so those of the first are dropped
        // here and from the dialog's own list as well.
        controls_.clear();
        dialog_.controls.clear();
        auto* stretched = static_cast<BitmapControl*>(Build(L"Stretched"));
        auto* natural = static_cast<BitmapControl*>(Build(L"Natural"));
        auto* missing = static_cast<BitmapControl*>(Build(L"Missing"));
        ASSERT_TRUE(stretched && natural && missing);
        EXPECT_EQ(!highContrast, stretched->IsBackgroundSource());
        // A picture that cannot be loaded still counts as a background.
        EXPECT_EQ(!highContrast, missing->IsBackgroundSource());
        EXPECT_EQ(nullptr, missing->GetBitmap());
        if (highContrast) {
            EXPECT_EQ(nullptr, stretched->GetBitmap());
            EXPECT_EQ(0, SendMessageW(stretched->GetWindow(), STM_GETIMAGE, IMAGE_BITMAP, 0));
            // The remaining checks need a loaded picture, and high contrast leaves none.
            continue;
        }
        EXPECT_TRUE(IsEqualGUID(kImageFormatBmp, stretched->GetImageFormat()));
        // The window may show a copy of its own (32-bit pictures).
        EXPECT_NE(0, SendMessageW(stretched->GetWindow(), STM_GETIMAGE, IMAGE_BITMAP, 0));
        // The 30 x 10 source fills the whole window, so its proportions are not kept: 3 to 1
        // becomes 2 to 1.
        const SIZE big = BitmapSize(stretched->GetBitmap());
        EXPECT_EQ(160, big.cx);
        EXPECT_EQ(80, big.cy);
        const SIZE own = BitmapSize(natural->GetBitmap());
        EXPECT_EQ(30, own.cx);
        EXPECT_EQ(10, own.cy);
        // The centre of the stretched picture. The source has a single colour, so scaling cannot
        // blend it into another.
        EXPECT_EQ(RGB(10, 200, 30), BitmapPixel(stretched->GetBitmap(), 80, 40));
    }
}

TEST_F(PackageControlsTest, MirroredDialogsShowStillPicturesMirroredUnderTheirOverlay) {
    ASSERT_TRUE(InsertDialog(*package_, L"Mirror", 300, 200, L"Flag"));
    // The left half is red and the right half blue, so a swap of the sides shows in any row below
    // the overlay.
    ASSERT_TRUE(InsertBinary(*package_, L"Flag", MakeBmp(40, 20, [](int x, int) {
                                 return x < 20 ? RGB(255, 0, 0) : RGB(0, 0, 255);
                             })));
    // The overlay is found by its name, the picture's own with rtlo in front. At 4 x 4 it covers
    // only the corner.
    ASSERT_TRUE(InsertBinary(*package_, L"rtloFlag", MakeSolidBmp(4, 4, RGB(0, 255, 0))));
    // The fixed size keeps the picture at 40 x 20, so the pixels read below match source columns
    // without scaling.
    ASSERT_TRUE(InsertControl(*package_, L"Mirror", L"Flag", L"Bitmap", 0, 0, 60, 30, 0x100001, nullptr, L"Flag"));
    OpenPackage(L"Mirror", WS_EX_LAYOUTRTL);
    auto* flag = static_cast<BitmapControl*>(Build(L"Flag"));
    ASSERT_NE(nullptr, flag);
    // The control's own window must be mirrored too, or the pixel checks would not be testing the
    // mirrored case.
    ASSERT_NE(0, GetWindowLongW(flag->GetWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    HBITMAP bitmap = flag->GetBitmap();
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(RGB(0, 255, 0), BitmapPixel(bitmap, 1, 1));    // the overlay at the origin
    // Mirroring takes column x to 39 - x: column 6 comes from 33, which is blue, and column 35
    // from 4, which is red. An overlay mirrored along with the picture would have landed in
    // columns 36 to 39, not at the origin.
    EXPECT_EQ(RGB(0, 0, 255), BitmapPixel(bitmap, 6, 10));   // blue came left
    EXPECT_EQ(RGB(255, 0, 0), BitmapPixel(bitmap, 35, 10));  // red went right
}

TEST_F(PackageControlsTest, GifCommandsDriveTheAnimationOfTheNamedControlOnly) {
    ASSERT_TRUE(InsertDialog(*package_, L"Anim", 300, 200, L"Logo"));
    ASSERT_TRUE(InsertBinary(*package_, L"LogoGif", MakeGif(16, 16, {{0, 20}, {1, 20}, {2, 20}})));
    ASSERT_TRUE(InsertBinary(*package_, L"Plain", MakeSolidBmp(8, 8, RGB(1, 2, 3))));
    ASSERT_TRUE(InsertControl(*package_, L"Anim", L"Logo", L"Bitmap", 0, 0, 30, 30, 0x1, nullptr, L"LogoGif"));
    ASSERT_TRUE(InsertControl(*package_, L"Anim", L"Still", L"Bitmap", 40, 0, 30, 30, 0x1, nullptr, L"Plain"));
    OpenPackage(L"Anim");
    auto* logo = static_cast<BitmapControl*>(Build(L"Logo"));
    auto* still = static_cast<BitmapControl*>(Build(L"Still"));
    ASSERT_TRUE(logo && still);
    AnimatedImage* animation = logo->GetAnimation();
    ASSERT_NE(nullptr, animation);
    EXPECT_TRUE(IsEqualGUID(kImageFormatGif, logo->GetImageFormat()));
    // Unlike a still picture in normal contrast, an animated one does not count as a background.
    EXPECT_FALSE(logo->IsBackgroundSource());
    EXPECT_FALSE(animation->IsPaused());  // plays from Init
    EXPECT_EQ(nullptr, still->GetAnimation());

    const struct {
        const wchar_t* commands;
        bool paused;
        // False means the frame is not checked, not that it must be a later one.
        bool atFirstFrame;
    } steps[] = {
        {L"Logo.Stop", true, true},
        {L"Logo.Play", false, false},
        {L"logo.Pause", false, false},  // another letter case: not this control
        {L"Still.Pause;;Logo.Pause.x", true, false},
        {L"Logo.Resume", true, false},  // unknown command
        {L"Logo.Rewind", false, true},
    };
    // The steps share one animation, so each starts where the last left it and their order
    // matters. The fourth shows the parsing: commands are split at semicolons, an empty one is
    // skipped, and a further part after the command, here x, does not stop the pause. Resume
    // changes nothing, so the animation is still paused until Rewind sets it playing from the
    // first frame.
    for (const auto& step : steps) {
        SCOPED_TRACE(Narrow(step.commands));
        // Always handled, by both bitmaps.
        EXPECT_TRUE(PublishElsewhere(dispatcher_, Event(EventIds::AnimationCommand, step.commands)));
        EXPECT_EQ(step.paused, animation->IsPaused());
        if (step.atFirstFrame) {
            EXPECT_EQ(0u, animation->GetCurrentFrame());
        }
    }
    // The last step leaves the animation playing, so it gets some time with messages served before
    // teardown. Nothing is asserted afterwards.
    PumpMessagesFor(100);
}
