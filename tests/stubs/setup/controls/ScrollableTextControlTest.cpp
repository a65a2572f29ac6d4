// ScrollableText controls built from real packages through the factory: the
// rich-edit window they make, the RTF they show, the read check that sets
// their property once the end of a 200-line licence came into view (scroll
// bar, keys, line steps, the wheel) and enables Next through its control
// condition, the themed border and its hot state. Saved under
// ui-shots/controls.
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include "stubs/setup/controls/ScrollableTextControl.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <richedit.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace controls_test;
using control_test::SessionStandIn;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
DWORD ExStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)); }

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// An RTF text of count lines ("Line 1 of ..." to "Line count of ..."), one
// paragraph each, in Tahoma 8 pt.
std::wstring RtfLines(int count) {
    std::wstring text = L"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 ";
    for (int line = 1; line <= count; ++line) {
        text += L"Line " + std::to_wstring(line) + L" of the licence agreement";
        if (line < count)
            text += L"\\par ";
    }
    return text + L"}";
}

int FirstVisible(HWND window) { return static_cast<int>(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0)); }
int LineCount(HWND window) { return static_cast<int>(SendMessageW(window, EM_GETLINECOUNT, 0, 0)); }
int ClientHeight(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return client.bottom - client.top;
}

// A pixel of the whole window (frame included) as its surface holds it.
COLORREF FramePixel(HWND window, int x, int y) {
    HDC dc = GetWindowDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

void Scroll(HWND window, WORD code) { SendMessageW(window, WM_VSCROLL, MAKEWPARAM(code, 0), 0); }

class ScrollableTextTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // The program loads it at start.
        static LibraryHandle richEdit(LoadSystemLibrary(L"RICHED20.DLL"));
        ASSERT_TRUE(richEdit.IsValid());
        ControlFactory::ForgetVisualStyleSwitch();
    }
    void TearDown() override {
        session_.reset();
        PackageControlsTest::TearDown();
        LoadControlConditions(nullptr);
        ControlFactory::ForgetVisualStyleSwitch();
    }

    // The dialog "Eula": the ScrollableText "Licence" (boxUnits tall, on
    // property, Sunken), and "Next", disabled, which its conditions enable
    // while EULAREAD is "1" and disable otherwise.
    void AddEula(int boxUnits, const std::wstring& rtf, const wchar_t* property = L"EULAREAD") {
        ASSERT_TRUE(InsertDialog(*package_, L"Eula", 370, boxUnits + 60, L"Licence"));
        ASSERT_TRUE(InsertControl(*package_, L"Eula", L"Licence", L"ScrollableText", 10, 10, 350, boxUnits, 0x7,
                                  property, rtf.c_str(), L"Next"));
        ASSERT_TRUE(InsertControl(*package_, L"Eula", L"Next", L"PushButton", 300, boxUnits + 25, 56, 17, 0x1,
                                  nullptr, L"&Next >", L"Licence"));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` "
            L"CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, "
            L"`Condition`)"));
        for (const auto& row : {std::make_pair(L"Enable", L"EULAREAD = \"1\""),
                                std::make_pair(L"Disable", L"EULAREAD <> \"1\"")}) {
            ASSERT_TRUE(package_->Insert(L"ControlCondition", {L"Dialog_", L"Control_", L"Action", L"Condition"},
                                         {L"Eula", L"Next", row.first, row.second}));
        }
    }
    // Opens "Eula" with the conditions and a session stand-in, builds it.
    void OpenEula() {
        OpenPackage(L"Eula");
        LoadControlConditions(package_->Db());
        session_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        BuildAll(L"Next");
        licence_ = dynamic_cast<ScrollableTextControl*>(Find(L"Licence"));
        next_ = Find(L"Next");
        ASSERT_NE(nullptr, licence_);
        ASSERT_NE(nullptr, next_);
    }
    NativeControl* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return control.get();
        }
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
    std::wstring Read() { return package_->Db()->GetProperty(L"EULAREAD"); }
    bool NextEnabled() { return IsWindowEnabled(next_->GetWindow()) != FALSE; }
    int Visible() { return ScrollableTextControl::VisibleLines(ClientHeight(Edit()), licence_->GetLineHeight()); }
    HWND Edit() { return licence_->GetWindow(); }
    // Empties the property as the dialog's Reset would (and Next follows).
    void Unread() {
        dispatcher_.Publish(Event(EventIds::SetProperty, L"EULAREAD", L""));
        ASSERT_EQ(L"", Read());
        ASSERT_FALSE(NextEnabled());
    }
    void Shot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(100);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }

    std::unique_ptr<SessionStandIn> session_;
    ScrollableTextControl* licence_ = nullptr;
    NativeControl* next_ = nullptr;
};

struct BoxRow {
    const char* name;
    int units;          // box height in installer units
    int minVisible;     // the lines it shows, about
    int maxVisible;
};
// About 6 and about 40 lines of 8 pt Tahoma (11 pixels a line under Wine).
const BoxRow kBoxes[] = {{"six lines", 52, 5, 7}, {"forty lines", 333, 38, 42}};

}  // namespace

TEST_F(ScrollableTextTest, MakesAReadOnlyRichEditWithTheRtfText) {
    AddEula(64, RtfLines(200));
    OpenEula();
    HWND edit = Edit();
    EXPECT_EQ(L"RichEdit20W", ClassOf(edit));
    EXPECT_EQ(0x46230804u, StyleOf(edit) & ~static_cast<DWORD>(WS_VISIBLE));
    // Themes are on under Wine: no static edge for Sunken.
    EXPECT_EQ(0u, ExStyleOf(edit) & WS_EX_STATICEDGE);
    EXPECT_EQ(dialog_.GetHwnd(), GetParent(edit));
    EXPECT_EQ(200, LineCount(edit));
    EXPECT_EQ(ENM_REQUESTRESIZE, static_cast<DWORD>(SendMessageW(edit, EM_GETEVENTMASK, 0, 0)));
    EXPECT_FALSE(licence_->HasText());
    EXPECT_FALSE(licence_->DdxSave());
    EXPECT_FALSE(licence_->UpdateFromProperty());
    EXPECT_EQ(5, licence_->GetIgnoredLines());
    // The rich edit told its whole height while it read the text: one line's height.
    EXPECT_GT(licence_->GetLineHeight(), 8);
    EXPECT_LT(licence_->GetLineHeight(), 20);
    // The text itself, not the RTF.
    wchar_t start[8] = {};
    TEXTRANGEW range = {{0, 6}, start};
    SendMessageW(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_STREQ(L"Line 1", start);
    // The themed border: the window's own area shrunk on every side.
    const RECT& margins = licence_->GetBorderMargins();
    EXPECT_GT(margins.left, 0);
    EXPECT_GT(margins.top, 0);
    EXPECT_GT(margins.bottom, 0);
    Shot(L"scrollable-text-themed");
}

TEST_F(ScrollableTextTest, SunkenGivesAStaticEdgeOnlyWithoutVisualStyles) {
    AddEula(64, RtfLines(3));
    ASSERT_TRUE(InsertControl(*package_, L"Eula", L"Flat", L"ScrollableText", 10, 10, 100, 30, 0x3, nullptr,
                              L"{\\rtf1 flat}"));
    OpenPackage(L"Eula");
    const struct {
        const wchar_t* control;
        bool themes;
        bool edge;
    } rows[] = {{L"Licence", true, false}, {L"Licence", false, true}, {L"Flat", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.control) + (row.themes ? " themed" : " unthemed"));
        ScopedFakeSystem fake;
        FakeSystem().uxThemeLoads = row.themes;
        NativeControl* control = Build(row.control);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(row.edge, (ExStyleOf(control->GetWindow()) & WS_EX_STATICEDGE) != 0);
        control->UnsubscribeEvents();
        dialog_.controls.pop_back();
        controls_.pop_back();
    }
}

TEST_F(ScrollableTextTest, TheScrollBarsEndOrCtrlEndSetThePropertyAndEnableNext) {
    for (const BoxRow& box : kBoxes) {
        SCOPED_TRACE(box.name);
        TearDown();
        package_ = std::make_unique<UiTestPackage>();
        SetUp();
        AddEula(box.units, RtfLines(200));
        OpenEula();
        HWND edit = Edit();
        EXPECT_GE(Visible(), box.minVisible);
        EXPECT_LE(Visible(), box.maxVisible);
        EXPECT_EQ(L"", Read());
        EXPECT_FALSE(NextEnabled());
        Shot(box.units < 100 ? L"scrollable-text-6-lines" : L"scrollable-text-40-lines");
        EXPECT_EQ(0, FirstVisible(edit));

        // The check runs before the window moves: SB_BOTTOM alone is seen at
        // the top, the SB_ENDSCROLL after it at the bottom.
        Scroll(edit, SB_BOTTOM);
        EXPECT_EQ(L"", Read());
        Scroll(edit, SB_ENDSCROLL);
        EXPECT_EQ(L"1", Read());
        EXPECT_TRUE(NextEnabled());
        EXPECT_EQ(1u, session_->Count(EventIds::SetProperty));

        // Read once and for all: scrolling up and down again publishes nothing.
        Scroll(edit, SB_TOP);
        Scroll(edit, SB_ENDSCROLL);
        Scroll(edit, SB_BOTTOM);
        Scroll(edit, SB_ENDSCROLL);
        EXPECT_EQ(1u, session_->Count(EventIds::SetProperty));

        // Reset at the top, Ctrl+End as keys. The key-down is checked at the
        // top, its key-up at the bottom.
        Scroll(edit, SB_TOP);
        Scroll(edit, SB_ENDSCROLL);
        Unread();
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        SetFocus(edit);
        ASSERT_TRUE(UiDriver::PressChord({VK_CONTROL, VK_END}));
        // Keys are posted input: served by a full message pump.
        EXPECT_TRUE(control_test::PumpUntil([&] { return Read() == L"1"; }, 3000));
        EXPECT_TRUE(NextEnabled());
        EXPECT_EQ(LineCount(edit) - Visible(), FirstVisible(edit));
        Shot(box.units < 100 ? L"scrollable-text-6-lines-read" : L"scrollable-text-40-lines-read");
    }
}

TEST_F(ScrollableTextTest, SteppingLineByLineReadsExactlyWhenTheLastUnignoredLineIsInView) {
    const struct {
        const char* name;
        int units;
        const wchar_t* ignoredProperty;  // TwEulaReadIgnoredLines; null: not set
        int ignored;
    } rows[] = {
        {"six lines, default", kBoxes[0].units, nullptr, 5},
        {"forty lines, default", kBoxes[1].units, nullptr, 5},
        {"six lines, none ignored", kBoxes[0].units, L"0", 0},
        {"six lines, twelve ignored", kBoxes[0].units, L"12", 12},
        {"six lines, not a number", kBoxes[0].units, L"many", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        package_ = std::make_unique<UiTestPackage>();
        SetUp();
        AddEula(row.units, RtfLines(200));
        if (row.ignoredProperty) {
            ASSERT_TRUE(package_->SetProperty(L"TwEulaReadIgnoredLines", row.ignoredProperty));
        }
        OpenEula();
        ASSERT_EQ(row.ignored, licence_->GetIgnoredLines());
        HWND edit = Edit();
        const int count = LineCount(edit);
        const int visible = Visible();
        ASSERT_GT(visible, 0);
        bool read = false;
        int steps = 0;
        // Each step's check sees where the previous one left the window. A
        // step moves by the default font's line, so it may pass a line by.
        while (!read && steps < count) {
            const int first = FirstVisible(edit);
            const bool expected = first + visible >= count - row.ignored;
            Scroll(edit, SB_LINEDOWN);
            ++steps;
            read = Read() == L"1";
            ASSERT_EQ(expected, read) << "first " << first << " visible " << visible << " count " << count;
            EXPECT_EQ(read, NextEnabled());
        }
        EXPECT_TRUE(read);
        EXPECT_EQ(1u, session_->Count(EventIds::SetProperty));
    }
}

TEST_F(ScrollableTextTest, TheWheelIsCountedAheadByItsLines) {
    AddEula(kBoxes[0].units, RtfLines(200));
    OpenEula();
    HWND edit = Edit();
    UINT lines = 0;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    ASSERT_GT(lines, 0u);  // three under Wine
    const int count = LineCount(edit);
    const int visible = Visible();
    const int ahead = static_cast<int>(lines);
    // Down to where a notch ahead reads and the position itself does not.
    const auto stepToTheEdge = [&] {
        while (FirstVisible(edit) + visible + ahead < count - 5)
            Scroll(edit, SB_LINEDOWN);
        Scroll(edit, SB_ENDSCROLL);
    };
    stepToTheEdge();
    ASSERT_LT(FirstVisible(edit) + visible, count - 5);
    EXPECT_EQ(L"", Read());
    // A notch up counts its lines back: not read.
    SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(L"", Read());
    stepToTheEdge();
    ASSERT_LT(FirstVisible(edit) + visible, count - 5);
    EXPECT_EQ(L"", Read());
    // A notch down is counted its lines ahead, before the window moves.
    SendMessageW(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(L"1", Read());
    EXPECT_TRUE(NextEnabled());
}

TEST_F(ScrollableTextTest, AShortTextIsReadAtOnceAndNoPropertyMeansNothingPublished) {
    AddEula(kBoxes[0].units, RtfLines(3));
    ASSERT_TRUE(InsertControl(*package_, L"Eula", L"Unbound", L"ScrollableText", 10, 10, 100, 30, 0x3, nullptr,
                              RtfLines(200).c_str()));
    OpenEula();
    EXPECT_EQ(L"1", Read());
    EXPECT_TRUE(NextEnabled());
    EXPECT_EQ(1u, session_->Count(EventIds::SetProperty));

    NativeControl* unbound = Build(L"Unbound");
    ASSERT_NE(nullptr, unbound);
    HWND edit = unbound->GetWindow();
    Scroll(edit, SB_BOTTOM);
    Scroll(edit, SB_ENDSCROLL);
    SendMessageW(edit, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(1u, session_->Count(EventIds::SetProperty));
}

TEST_F(ScrollableTextTest, CharactersAreTakenByTheirLowEightBits) {
    // U+0141 becomes 0x41 ("A"); escapes carry what lies beyond.
    EXPECT_EQ(std::string("{\\rtf1\\ansi \\u321? xAy\xE9}"),
              ScrollableTextControl::ToRtfBytes(L"{\\rtf1\\ansi \\u321? x\x0141y\xE9}"));
    // Through the package (whose code page keeps only 8-bit characters): an
    // 8-bit character is its own byte, the escape gives the rest.
    AddEula(kBoxes[0].units, L"{\\rtf1\\ansi caf\xE9 \\u321?}");
    OpenEula();
    wchar_t shown[16] = {};
    GETTEXTEX get = {sizeof(shown), GT_DEFAULT, 1200, nullptr, nullptr};
    SendMessageW(Edit(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(L"caf\xE9 \x0141", shown);
}

TEST_F(ScrollableTextTest, TheBorderIsHotUnderTheMouseAndCustomColoursDrawTheirOwn) {
    // White text on the style's dark fill.
    std::wstring rtf = RtfLines(200);
    rtf.replace(rtf.find(L"\\f0\\fs16"), 0, L"{\\colortbl;\\red255\\green255\\blue255;}\\cf1");
    AddEula(kBoxes[0].units, rtf);
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", L"3355443;4473924;6710886;9868950"));
    OpenEula();
    HWND edit = Edit();
    ASSERT_TRUE(licence_->HasCustomColors());
    EXPECT_EQ(L"RichEdit20W", ClassOf(edit));
    EXPECT_EQ(0x46230804u, StyleOf(edit) & ~static_cast<DWORD>(WS_VISIBLE));
    // The one-pixel frame in the third colour, the fill of the first inside.
    RECT bounds = {};
    GetWindowRect(edit, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(RGB(0x66, 0x66, 0x66), FramePixel(edit, 0, height / 2));
    EXPECT_EQ(RGB(0x66, 0x66, 0x66), FramePixel(edit, width / 2, 0));
    // Right of the text, left of the scroll bar.
    EXPECT_EQ(RGB(0x33, 0x33, 0x33), FramePixel(edit, width - GetSystemMetrics(SM_CXVSCROLL) - 8, height - 3));
    // The scrollable text has no fade: the mouse changes nothing.
    SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(licence_->GetFadeAnimation().IsRunning());
    EXPECT_FALSE(licence_->IsHot());
    Shot(L"scrollable-text-visual-style");
}

TEST_F(ScrollableTextTest, TheThemedBorderTurnsHotAfterTheSecondMoveAndColdWhenTheMouseLeaves) {
    // A cursor left over the new window by an earlier test would arm the hot
    // state at creation.
    SetCursorPos(0, 0);
    AddEula(kBoxes[0].units, RtfLines(200));
    OpenEula();
    HWND edit = Edit();
    ASSERT_FALSE(licence_->HasCustomColors());
    RECT bounds = {};
    GetWindowRect(edit, &bounds);
    ASSERT_TRUE(UiDriver::MoveTo(POINT{bounds.left + 30, bounds.top + 20}));
    SetCursorPos(bounds.left + 30, bounds.top + 20);
    // The first move after creation only arms the hot state.
    SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
    EXPECT_FALSE(licence_->IsHot());
    SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(31, 20));
    EXPECT_TRUE(licence_->IsHot());
    Shot(L"scrollable-text-hot");
    // Not while the button is down.
    SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(31, 20));
    SendMessageW(edit, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(licence_->IsHot());
    SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(31, 20));
    SendMessageW(edit, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(licence_->IsHot());
    SendMessageW(edit, WM_MOUSEMOVE, 0, MAKELPARAM(30, 20));
    EXPECT_FALSE(licence_->IsHot());
}
