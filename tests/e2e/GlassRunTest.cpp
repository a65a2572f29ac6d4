// End to end: the built setup.exe shows "glass.msi", whose image-drawn
// controls live in element host windows: one for the button, one for the
// check box, one for the rest and one for two hidden texts. A click at the
// check box's centre sets P, which the plain text and the glass text show,
// plays the animation and shows the hidden text's host; the marquee moves;
// Enter presses the default image button (NewDialog Dlg2).
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/GlassRunPackage.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"

namespace {

using nativedialogs::NativeDialogsRun;

const std::vector<std::wstring> kDialogs = {L"GlassDlg", L"Dlg2", L"UserExit"};
constexpr DWORD kFirstWindowLimit = 90000;
constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 120000;

std::string N(const std::wstring& text) { return WindowTree::Narrow(text); }

HWND DialogWithChild(const NativeDialogsRun& run, const std::wstring& text) {
    for (HWND w : run.VisibleWindows())
        for (const WindowInfo& child : WindowTree::Capture(w).children)
            if (child.visible && child.text == text)
                return w;
    return nullptr;
}

// The screen's pixels under a screen rectangle, row by row.
struct Pixels {
    RECT rect = {};
    std::vector<COLORREF> values;

    static Pixels Of(const RECT& rect) {
        Pixels pixels;
        pixels.rect = rect;
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (width <= 0 || height <= 0)
            return pixels;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
            SelectObject(memory, old);
            const auto* argb = static_cast<const DWORD*>(bits);
            for (int i = 0; i < width * height; ++i)
                pixels.values.push_back(RGB((argb[i] >> 16) & 0xFF, (argb[i] >> 8) & 0xFF, argb[i] & 0xFF));
        }
        if (bitmap)
            DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return pixels;
    }
    int Count(COLORREF colour) const { return static_cast<int>(std::count(values.begin(), values.end(), colour)); }
    // Near-magenta pixels (a text drawn with smoothing is not one colour).
    int CountMagentaLike() const {
        return static_cast<int>(std::count_if(values.begin(), values.end(), [](COLORREF c) {
            return GetRValue(c) > 150 && GetBValue(c) > 150 && GetGValue(c) < 110;
        }));
    }
    // The leftmost column holding the colour, -1 when none does.
    int FirstColumnOf(COLORREF colour) const {
        const int width = rect.right - rect.left;
        int first = -1;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == colour && (first < 0 || static_cast<int>(i) % width < first))
                first = static_cast<int>(i) % width;
        return first;
    }
};

struct Hosts {
    std::vector<WindowInfo> all;  // by top, then left
    std::wstring echo;            // the plain text "[P]"
};

Hosts ReadHosts(HWND dialog) {
    Hosts hosts;
    const WindowInfo tree = WindowTree::Capture(dialog);
    for (const WindowInfo& child : tree.children) {
        if (child.className == L"TwElementHost")
            hosts.all.push_back(child);
        // Echo is the only static below the title's row.
        if (_wcsicmp(child.className.c_str(), L"Static") == 0 && child.text != L"Glass setup")
            hosts.echo = child.text;
    }
    std::sort(hosts.all.begin(), hosts.all.end(), [](const WindowInfo& a, const WindowInfo& b) {
        return a.windowRect.top != b.windowRect.top ? a.windowRect.top < b.windowRect.top
                                                    : a.windowRect.left < b.windowRect.left;
    });
    return hosts;
}

class GlassRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        ASSERT_TRUE(PathExists(setup_)) << "setup.exe is not built";
        package_ = folder_.File(L"glass.msi");
        ASSERT_TRUE(glassrun::BuildGlassRunPackage(package_));
    }
    void TearDown() override { UiDriver::MoveTo(POINT{1270, 1010}); }

    ScratchFolder folder_;
    std::wstring setup_;
    std::wstring package_;
};

TEST_F(GlassRunTest, HostsDrawTheElementsAndAClickOnTheCheckBoxReachesTextsAnimationAndConditions) {
    NativeDialogsRun run(setup_, L"/i \"" + package_ + L"\" /no_ini");
    ASSERT_TRUE(run.Started());
    HWND dialog = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Glass setup"); }, kFirstWindowLimit);
    ASSERT_NE(nullptr, dialog) << N(run.Dump());
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    ASSERT_TRUE(UiDriver::Activate(dialog));
    Sleep(500);

    // [Go], [Box], [GText, Bar, Anim, Group], [Hid1, Hid2]: no element has a
    // window of its own, the hidden texts' host is hidden.
    Hosts hosts = ReadHosts(dialog);
    ASSERT_EQ(4u, hosts.all.size()) << N(run.Dump());
    for (const WindowInfo& host : hosts.all) {
        EXPECT_EQ(nullptr, GetWindow(host.handle, GW_CHILD)) << "an element window in " << N(host.text);
    }
    const WindowInfo go = hosts.all[0], box = hosts.all[1], rest = hosts.all[2], hidden = hosts.all[3];
    EXPECT_TRUE(go.visible && box.visible && rest.visible);
    EXPECT_FALSE(hidden.visible) << "only hidden texts in it";
    EXPECT_LT(box.windowRect.right - box.windowRect.left, rest.windowRect.right - rest.windowRect.left);
    EXPECT_EQ(L"", hosts.echo);

    const Pixels before = Pixels::Of(rest.windowRect);
    EXPECT_GT(before.Count(glassrun::kAnimFirst), 0) << "the animation's first image";
    EXPECT_EQ(0, before.Count(glassrun::kAnimSecond));
    EXPECT_EQ(0, before.CountMagentaLike()) << "the glass text shows an empty P";
    EXPECT_EQ(0, Pixels::Of(box.windowRect).Count(glassrun::kChecked));
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"glass\\before-click").empty());

    // The marquee's pieces move along the bar on the host's timer.
    std::vector<int> columns;
    for (int i = 0; i < 6; ++i) {
        columns.push_back(Pixels::Of(rest.windowRect).FirstColumnOf(glassrun::kMarquee));
        Sleep(150);
    }
    std::sort(columns.begin(), columns.end());
    EXPECT_GE(columns.back(), 0) << "no marquee drawn";
    EXPECT_NE(columns.front(), columns.back()) << "the marquee stands still";

    ASSERT_TRUE(UiDriver::ClickAt(POINT{(box.windowRect.left + box.windowRect.right) / 2,
                                        (box.windowRect.top + box.windowRect.bottom) / 2}));
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return ReadHosts(dialog).echo == L"1"; }, kStepLimit))
        << "the plain text shows " << N(ReadHosts(dialog).echo);
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    const bool played = UiDriver::WaitUntil(
        [&] {
            const Pixels now = Pixels::Of(rest.windowRect);
            return now.Count(glassrun::kAnimSecond) > 0 && now.Count(glassrun::kAnimFirst) == 0;
        },
        kStepLimit, 100);
    EXPECT_TRUE(played) << "the animation did not reach its second image";
    const Pixels after = Pixels::Of(rest.windowRect);
    EXPECT_GT(after.CountMagentaLike(), 0) << "the glass text does not show P";
    EXPECT_GT(Pixels::Of(box.windowRect).Count(glassrun::kChecked), 0) << "the check box is not drawn checked";
    EXPECT_TRUE(IsWindowVisible(hidden.handle)) << "the Show condition shows its host";
    EXPECT_GT(Pixels::Of(hidden.windowRect).CountMagentaLike(), 0);
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"glass\\after-click").empty());

    // Enter presses the default image button.
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::Enter());
    HWND second = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Second page"); }, kStepLimit);
    ASSERT_NE(nullptr, second) << N(run.Dump());
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    ASSERT_TRUE(UiDriver::Activate(second));
    ASSERT_TRUE(UiDriver::Enter());
    HWND exit = UiDriver::WaitForWindow([&] { return DialogWithChild(run, L"Interrupted"); }, kStepLimit);
    ASSERT_NE(nullptr, exit) << N(run.Dump());
    ASSERT_TRUE(run.WaitUntilIdle(kDialogs, kStepLimit));
    ASSERT_TRUE(UiDriver::Activate(exit));
    ASSERT_TRUE(UiDriver::Enter());
    DWORD exitCode = 0;
    ASSERT_TRUE(run.WaitForExit(kRunLimit, exitCode)) << N(run.Dump());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), exitCode);
}

}  // namespace
