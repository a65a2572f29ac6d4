// The dialog frame: the painter choice through the seams, the system frame's
// calls, the window region's outline and its handle, the timer list, the
// title style name, and custom-framed dialog windows over a package whose
// Binary rows hold the part images (pixels read from the screen, hit codes,
// the hover fade driven by SendInput).
#include "stubs/setup/nativeui/DialogFrame.h"
#include "platform/ui/GdiScopes.h"
#include "resources/resource.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/CustomFrame.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/nativeui/SystemFramePolicy.h"
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/FramesShotPath.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <dwmapi.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Checks how a dialog's frame picks between the system's own border and a custom-drawn one, and
// what it then does to the window: system calls, region, title style and fade timers. The fixture
// swaps some Windows calls for lambdas that record into the shared g_calls and take their answers
// from it. Tests therefore set g_calls and the properties before building a frame, which chooses
// its painter on construction, and hand it the window before trying calls or messages. The region
// tests read the result back from Windows, and the last one counts free GDI handles to find
// regions that were kept.
struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

WindowPtr MakeHiddenWindow(DWORD style, int width, int height) {
    return WindowPtr(CreateWindowExW(0, L"STATIC", L"Frame", WS_POPUP | style, 0, 0, width, height, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
}

// What the fake non-client calls saw.
struct SeamCalls {
    std::vector<std::pair<DWORD, DWORD>> dwmAttributes;  // attribute, value
    std::vector<WINDOWTHEMEATTRIBUTETYPE> themeTypes;
    std::vector<WTA_OPTIONS> themeOptions;
    // Answers the fakes give: a fresh SeamCalls means Vista or later with composition off.
    bool vista = true;
    bool composition = false;
};
// Global because the seam lambdas capture nothing and so cannot reach a test object.
SeamCalls g_calls;

NativeUiSeams RecordingSeams() {
    // Starts from the real calls and replaces five of them, so the other seams still reach
    // Windows. The fixed 96 DPI keeps part sizes unscaled.
    NativeUiSeams seams = RealNativeUiSeams();
    seams.windowsVistaOrLater = [] { return g_calls.vista; };
    seams.compositionEnabled = [] { return g_calls.composition; };
    seams.screenDpi = [] { return 96; };
    seams.dwmSetWindowAttribute = [](HWND, DWORD attribute, const void* value, DWORD size) -> HRESULT {
        // A value of another size is recorded as ~0u instead of being read as a DWORD, so it
        // cannot pass for one of the expected policies.
        g_calls.dwmAttributes.emplace_back(attribute, size == sizeof(DWORD) ? *static_cast<const DWORD*>(value) : ~0u);
        return S_OK;
    };
    seams.setWindowThemeAttribute = [](HWND, WINDOWTHEMEATTRIBUTETYPE type, void* attribute, DWORD size) -> HRESULT {
        // The type is recorded on each call, the options only when the size fits, so a wrong size
        // shows as a shorter themeOptions list.
        g_calls.themeTypes.push_back(type);
        if (size == sizeof(WTA_OPTIONS))
            g_calls.themeOptions.push_back(*static_cast<WTA_OPTIONS*>(attribute));
        // Wine's answer.
        return E_NOTIMPL;
    };
    return seams;
}

class RecordingSeamsTest : public ImageTest {
protected:
    // The comma expression clears g_calls before the recording seams are handed to seams_, so a
    // test does not see the calls of an earlier one.
    RecordingSeamsTest() : seams_((g_calls = SeamCalls(), RecordingSeams())) {}
    ScopedNativeUiSeams seams_;
    ForwardingDbSupport db;
};

}  // namespace

TEST(DialogFrame, CornerPolygonWalksTheStaircasesClockwise) {
    // The outline for 100 x 50, with y growing downwards: up the left staircase from 0, 6 to 6, 0,
    // along the top to 94, 0 and down the right one to 100, 6. The right half mirrors the left
    // with x as 100 - x, so 1, 5 matches 99, 5.
    const std::vector<POINT> top = {
        {0, 6},  {0, 5},  {1, 5},  {1, 4},  {1, 3},  {2, 3},  {2, 2},  {3, 2},  {3, 1},  {4, 1},  {5, 1},
        {5, 0},  {6, 0},  {94, 0}, {95, 0}, {95, 1}, {96, 1}, {97, 1}, {97, 2}, {98, 2}, {98, 3}, {99, 3},
        {99, 4}, {99, 5}, {100, 5}, {100, 6}};
    // A plain bottom adds the two square corners, 28 points in all; a round one adds two runs of
    // eight, 42 in all. The first point is not repeated at the end.
    struct Case {
        bool roundBottom;
        std::vector<POINT> bottom;
    } cases[] = {
        {false, {{100, 50}, {0, 50}}},
        {true,
         {{100, 44}, {99, 45}, {99, 46}, {98, 47}, {97, 48}, {96, 49}, {95, 49}, {94, 50},
          {6, 50}, {5, 49}, {4, 49}, {3, 48}, {2, 47}, {1, 46}, {1, 45}, {0, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roundBottom ? "round bottom" : "plain bottom");
        std::vector<POINT> expected = top;
        expected.insert(expected.end(), c.bottom.begin(), c.bottom.end());
        const std::vector<POINT> actual = DialogFrame::BuildCornerPolygon(100, 50, c.roundBottom);
        // Stops here on a wrong count, since the loop would index past the end of a shorter
        // outline.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
            EXPECT_EQ(actual[i].y, expected[i].y) << "point " << i;
        }
    }
}

TEST_F(RecordingSeamsTest, PainterFollowsTypeAndComposition) {
    // Type 1 is custom with or without composition. Type 2 is the system frame when Vista and
    // composition are both there, and custom otherwise. 0, other numbers, empty text and text that
    // is not wholly a number, such as "1x", give the system frame.
    struct Case {
        const wchar_t* type;
        bool vista, composition;
        bool systemFrame;
    } cases[] = {
        {L"0", true, false, true},   {L"1", true, false, false}, {L"1", true, true, false},
        {L"2", true, false, false},  {L"2", true, true, true},   {L"2", false, true, false},
        {L"3", true, false, true},   {L"x", true, false, true},  {L"", true, false, true},
        {L"-1", true, false, true},  {L"1x", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type '" << c.type << "' vista " << c.vista << " composition "
                                        << c.composition);
        g_calls.vista = c.vista;
        g_calls.composition = c.composition;
        db.properties[L"TW_CF_TYPE"] = c.type;
        // No window is needed for the choice, but g_calls and the property have to be set by now.
        DialogFrame frame(&db, nullptr);
        EXPECT_EQ(frame.UsesSystemFrame(), c.systemFrame);
        EXPECT_EQ(frame.GetPainter()->UsesSystemFrame(), c.systemFrame);
    }
}

// The branches Wine never takes (composition on): the rendering policy and
// the caption hiding go through the seams; off Vista nothing is called.
TEST_F(RecordingSeamsTest, SystemFrameCallsThroughTheSeams) {
    WindowPtr window = MakeHiddenWindow(WS_CAPTION | WS_SYSMENU, 300, 200);
    ASSERT_TRUE(window);
    for (bool vista : {true, false}) {
        SCOPED_TRACE(vista ? "Vista" : "XP");
        g_calls = SeamCalls();
        g_calls.vista = vista;
        g_calls.composition = true;
        // Off Vista type 2 is the custom frame: the system frame is type 0 there.
        db.properties[L"TW_CF_TYPE"] = vista ? L"2" : L"0";
        DialogFrame frame(&db, nullptr);
        frame.SetWindow(window.get());
        ASSERT_TRUE(frame.UsesSystemFrame());
        // Two calls are expected on Vista, one for the rendering policy and one for the theme. The
        // theme fake answers E_NOTIMPL, so the frame has to carry on after that failure.
        frame.Apply();
        frame.HideCaptionIconAndText();
        if (!vista) {
            EXPECT_TRUE(g_calls.dwmAttributes.empty());
            EXPECT_TRUE(g_calls.themeTypes.empty());
            continue;
        }
        ASSERT_EQ(g_calls.dwmAttributes.size(), 1u);
        EXPECT_EQ(g_calls.dwmAttributes[0].first, DWORD(DWMWA_NCRENDERING_POLICY));
        EXPECT_EQ(g_calls.dwmAttributes[0].second, DWORD(DWMNCRP_ENABLED));
        ASSERT_EQ(g_calls.themeTypes.size(), 1u);
        EXPECT_EQ(g_calls.themeTypes[0], WTA_NONCLIENT);
        ASSERT_EQ(g_calls.themeOptions.size(), 1u);
        EXPECT_EQ(g_calls.themeOptions[0].dwFlags, DWORD(WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON));
        EXPECT_EQ(g_calls.themeOptions[0].dwMask, DWORD(WTNCA_NODRAWCAPTION | WTNCA_NODRAWICON));
        // The system frame keeps no region.
        EXPECT_EQ(GetWindowRgn(window.get(), ScopedRegion(CreateRectRgn(0, 0, 0, 0)).Get()), ERROR);
    }

    // A later painter hides the caption too; the custom frame turns the
    // system's rendering off.
    g_calls = SeamCalls();
    g_calls.composition = false;
    db.properties[L"TW_CF_TYPE"] = L"2";
    {
        // Type 2 without composition starts as the custom frame. Once composition is on, the
        // message makes this same DialogFrame change its painter.
        DialogFrame frame(&db, nullptr);
        frame.SetWindow(window.get());
        frame.HideCaptionIconAndText();
        ASSERT_FALSE(frame.UsesSystemFrame());
        g_calls.composition = true;
        LRESULT result = 0;
        EXPECT_TRUE(frame.ProcessWindowMessage(window.get(), WM_DWMCOMPOSITIONCHANGED, 0, 0, result));
        EXPECT_TRUE(frame.UsesSystemFrame());
        EXPECT_EQ(g_calls.themeTypes.size(), 1u);
    }
    g_calls = SeamCalls();
    db.properties[L"TW_CF_TYPE"] = L"1";
    DialogFrame custom(&db, nullptr);
    custom.SetWindow(window.get());
    custom.Apply();
    ASSERT_EQ(g_calls.dwmAttributes.size(), 1u);
    EXPECT_EQ(g_calls.dwmAttributes[0].first, DWORD(DWMWA_NCRENDERING_POLICY));
    EXPECT_EQ(g_calls.dwmAttributes[0].second, DWORD(DWMNCRP_DISABLED));
}

namespace {

// Records the style names the frame asks for.
class RecordingStyles : public TextStyleCache {
public:
    HFONT GetFont(const std::wstring& style) override {
        fonts.push_back(style);
        return nullptr;
    }
    COLORREF GetColor(const std::wstring& style) override {
        colours.push_back(style);
        // Two colours tell the empty name from any other, so the title colour shows which kind of
        // name was asked for.
        return style.empty() ? RGB(1, 2, 3) : RGB(4, 5, 6);
    }
    std::vector<std::wstring> fonts;
    std::vector<std::wstring> colours;
};

}  // namespace

// A braced value too short for a name asks for the empty name, which the
// cache answers with the DefaultUIFont style.
TEST_F(RecordingSeamsTest, TitleStyleNameFromTheProperty) {
    // A braced value loses its first two characters and its last, so a backslash or ampersand
    // after the brace goes too. Three characters or fewer leave nothing: {xy gives the empty name.
    // Without a brace the value is the name itself.
    struct Case {
        const wchar_t* value;
        const wchar_t* name;
    } cases[] = {
        {L"{\\Title}", L"Title"}, {L"{&Title}", L"Title"}, {L"Title", L"Title"}, {L"", L""},
        {L"{", L""},              {L"{x", L""},            {L"{xy", L""},        {L"{\\T}", L"T"},
    };
    WindowPtr window = MakeHiddenWindow(WS_CAPTION | WS_SYSMENU, 300, 200);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.value << "'");
        EXPECT_EQ(CustomFrame::TitleStyleName(c.value), c.name);
        db.properties[L"TW_CF_TITLE_TEXT_STYLE"] = c.value;
        RecordingStyles styles;
        CustomFrame frame(db, &styles, nullptr, window.get(), L"", false);
        // Applied twice, yet the font list must hold one entry: the style is looked up once and
        // kept.
        frame.Apply();
        frame.Apply();
        ASSERT_EQ(styles.fonts.size(), 1u) << "read once";
        EXPECT_EQ(styles.fonts[0], c.name);
        EXPECT_EQ(frame.GetTitleColor(), *c.name ? RGB(4, 5, 6) : RGB(1, 2, 3));
    }
}

// WM_TIMER steps only the animations started through the frame; a replaced
// painter's fades leave the list before it goes.
TEST_F(RecordingSeamsTest, TimerListStepsOnlyItsOwnIds) {
    WindowPtr window = MakeHiddenWindow(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 408, 338);
    ASSERT_TRUE(window);
    db.properties[L"TW_CF_TYPE"] = L"1";
    db.properties[L"TW_CF_First"] = L"A";
    db.properties[L"TW_CF_Second"] = L"B";
    DialogFrame frame(&db, nullptr);
    frame.SetWindow(window.get());
    LRESULT result = 0;
    const auto tick = [&](UINT_PTR id) {
        return frame.ProcessWindowMessage(window.get(), WM_TIMER, id, 0, result);
    };

    // Declared after the frame that serves as its timer host, so it is destroyed first.
    // PlayForward registers it there, with its address as the timer id.
    FrameAnimation animation(35, 3, false, &frame);
    animation.PlayForward();
    EXPECT_TRUE(tick(reinterpret_cast<UINT_PTR>(&animation)));
    EXPECT_EQ(animation.GetCurrentFrame(), 1);
    // An id the frame did not start is no animation of its own.
    EXPECT_FALSE(tick(1));
    // This address belongs to a live animation, but one without a host and so not in the list: it
    // must be neither claimed nor stepped.
    FrameAnimation stranger(35, 3, false, nullptr);
    EXPECT_FALSE(tick(reinterpret_cast<UINT_PTR>(&stranger)));
    EXPECT_EQ(stranger.GetCurrentFrame(), 0);
    animation.Stop();
    EXPECT_FALSE(tick(reinterpret_cast<UINT_PTR>(&animation)));

    frame.SetDialogName(L"First");
    auto* custom = dynamic_cast<CustomFrame*>(frame.GetPainter());
    ASSERT_NE(custom, nullptr);
    custom->Paint(nullptr, FramePainter::kClosePart, FramePainter::kHot, false);
    // Kept as a number, because the animation goes away with its painter and can then be compared
    // but not followed.
    const UINT_PTR fade = reinterpret_cast<UINT_PTR>(custom->GetAnimation(FramePainter::kClosePart));
    ASSERT_TRUE(custom->GetAnimation(FramePainter::kClosePart)->IsRunning());
    EXPECT_TRUE(tick(fade));
    const int painters = frame.GetPainterCount();
    // The property for Second holds B where the one for First holds A, so the painter is replaced.
    // The next tick would reach a destroyed fade if the list still held it.
    frame.SetDialogName(L"Second");
    ASSERT_EQ(frame.GetPainterCount(), painters + 1);
    EXPECT_FALSE(tick(fade)) << "the replaced painter's fade is gone from the list";
}

// The region as set on a hidden 408 x 338 window at (100, 50).
TEST_F(RecordingSeamsTest, RegionFollowsCornersAndMaximising) {
    // Points are relative to the window's own corner. Right and bottom edges are exclusive, so
    // 407, 337 lies in a sharp window and 408, 0 does not. The round bottom begins six rows up, at
    // 338 - 6 = 332.
    struct Case {
        const char* name;
        const wchar_t* type;
        const wchar_t* sharp;
        const wchar_t* roundBottom;
        bool maximised;
        std::vector<POINT> inside, outside;
    } cases[] = {
                // GDI fills a pixel whose top-left corner lies on a left or top edge.
        {"staircase", L"1", L"", L"", false, {{3, 3}, {2, 2}, {0, 5}, {0, 337}, {407, 337}, {5, 0}},
         {{0, 0}, {1, 1}, {1, 2}, {0, 4}, {407, 0}}},
        {"sharp", L"1", L"1", L"", false, {{0, 0}, {407, 0}, {0, 337}, {407, 337}}, {{408, 0}, {0, 338}}},
        {"round bottom", L"1", L"", L"1", false, {{3, 334}, {6, 337}, {0, 332}}, {{0, 337}, {407, 337}, {0, 0}}},
        // The monitor's work area, relative to the window.
        {"maximised", L"1", L"", L"", true, {{-100, -50}, {0, 0}, {500, 500}}, {{-101, -50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPtr window = MakeHiddenWindow(WS_CAPTION | WS_SYSMENU, 408, 338);
        ASSERT_TRUE(window);
        SetWindowPos(window.get(), nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Setting the style bit makes the window count as maximised without showing or moving it,
        // so it stays at 100, 50. A work area starting at 0, 0 then begins at -100, -50 in window
        // coordinates.
        if (c.maximised)
            SetWindowLongPtrW(window.get(), GWL_STYLE, GetWindowLongPtrW(window.get(), GWL_STYLE) | WS_MAXIMIZE);
        db.properties[L"TW_CF_TYPE"] = c.type;
        db.properties[L"TW_CF_SHARP_CORNERS"] = c.sharp;
        db.properties[L"TW_CF_ROUND_BOTTOM_CORNERS"] = c.roundBottom;
        DialogFrame frame(&db, nullptr);
        frame.SetWindow(window.get());
        frame.UpdateRegion();
        // GetWindowRgn copies into a region that must already exist. The same one serves the last
        // check, where the window has no region left.
        ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(GetWindowRgn(window.get(), region.Get()), ERROR);
        for (const POINT& p : c.inside) EXPECT_TRUE(PtInRegion(region.Get(), p.x, p.y)) << p.x << ", " << p.y;
        for (const POINT& p : c.outside) EXPECT_FALSE(PtInRegion(region.Get(), p.x, p.y)) << p.x << ", " << p.y;
        if (c.maximised) {
            MONITORINFO monitor = {sizeof(monitor)};
            ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.get(), MONITOR_DEFAULTTONEAREST), &monitor));
            RECT box = {};
            GetRgnBox(region.Get(), &box);
            EXPECT_EQ(box.right, monitor.rcWork.right - 100);
            EXPECT_EQ(box.bottom, monitor.rcWork.bottom - 50);
        }

        // Back to the system frame: the region goes.
        db.properties[L"TW_CF_TYPE"] = L"0";
        // A second frame over the same window: the region it has to remove was set by the first
        // one.
        DialogFrame system(&db, nullptr);
        system.SetWindow(window.get());
        system.UpdateRegion();
        EXPECT_EQ(GetWindowRgn(window.get(), region.Get()), ERROR);
    }
}

namespace {

// Takes every free GDI handle but `headroom` for its lifetime.
class GdiHandleSqueeze {
public:
    // How many regions can still be made (at most limit; all deleted again).
    static size_t Free(size_t limit) {
        // The regions are deleted again before returning, so counting leaves the number of free
        // handles as it was.
        std::vector<HRGN> made;
        while (made.size() < limit) {
            HRGN region = CreateRectRgn(0, 0, 1, 1);
            if (!region)
                break;
            made.push_back(region);
        }
        for (HRGN region : made) DeleteObject(region);
        return made.size();
    }

    // Makes regions until CreateRectRgn fails, then gives back up to headroom of them. Other GDI
    // work in the process has to manage with those until the destructor runs.
    explicit GdiHandleSqueeze(size_t headroom) {
        for (;;) {
            HRGN region = CreateRectRgn(0, 0, 1, 1);
            if (!region)
                break;
            regions_.push_back(region);
        }
        for (size_t i = 0; i < headroom && !regions_.empty(); ++i) {
            DeleteObject(regions_.back());
            regions_.pop_back();
        }
    }
    ~GdiHandleSqueeze() {
        for (HRGN region : regions_) DeleteObject(region);
    }
    // Two copies would delete the same handles.
    GdiHandleSqueeze(const GdiHandleSqueeze&) = delete;
    GdiHandleSqueeze& operator=(const GdiHandleSqueeze&) = delete;

private:
    std::vector<HRGN> regions_;
};

}  // namespace

// A region equal to the present one is deleted, not kept: with only a few
// GDI handles free, many updates of an unchanged window still leave room
// (GetGuiResources answers 0 under Wine, so the handles are the measure).
TEST_F(RecordingSeamsTest, RepeatedRegionUpdatesKeepNoHandles) {
    WindowPtr window = MakeHiddenWindow(WS_CAPTION | WS_SYSMENU, 408, 338);
    ASSERT_TRUE(window);
    for (const wchar_t* sharp : {L"", L"1"}) {
        SCOPED_TRACE(*sharp ? "sharp corners" : "staircase");
        db.properties[L"TW_CF_TYPE"] = L"1";
        db.properties[L"TW_CF_SHARP_CORNERS"] = sharp;
        DialogFrame frame(&db, nullptr);
        frame.SetWindow(window.get());
        // Sets the region while handles are still plentiful; the updates in the loop below then
        // find an equal one in place.
        frame.UpdateRegion();
        ScopedRegion present(CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(GetWindowRgn(window.get(), present.Get()), ERROR);
        size_t freeBefore = 0;
        size_t freeAfter = 0;
        {
            GdiHandleSqueeze squeeze(50);
            freeBefore = GdiHandleSqueeze::Free(50);
            // 200 updates against 50 free handles: one region kept per update would use them up
            // after 50, and the count that follows would fall to 0.
            for (int i = 0; i < 200; ++i) frame.UpdateRegion();
            freeAfter = GdiHandleSqueeze::Free(50);
        }
        EXPECT_EQ(freeBefore, 50u);
        EXPECT_EQ(freeAfter, freeBefore) << "region handles kept by the updates";
    }
}
