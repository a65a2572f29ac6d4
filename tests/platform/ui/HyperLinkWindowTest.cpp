// The link window on a real STATIC: what attaching sets up (notify style,
// label, fonts, the browser's anchor colours), the keys and fonts it
// answers, opening its target, and what it gives back.
#include "platform/ui/HyperLinkWindow.h"

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/platform/ui/WindowShot.h"
#include "tests/support/ScratchRegistryKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Attaches HyperLinkWindow to a real STATIC in a popup and checks it through its getters and
// through messages sent to the control. The fixture gives the STATIC a font before a test
// attaches, since attaching takes over the text and font found there. Opening is tested with
// FakeOpen, which notes the request in g_opened and answers with g_openResult. Both are globals,
// so a test must set them before use. Label splitting and colour parsing are tested on their own,
// without a window.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Counts activations instead of opening anything.
class CountingLink : public HyperLinkWindow {
public:
    // Replaces the opening of the target, so keys can be sent without starting anything.
    void Navigate() override { ++navigations; }
    int navigations = 0;
};

std::vector<std::wstring> g_opened;
// As with ShellExecute, a result above 32 means success; 42 is simply one such value.
INT_PTR g_openResult = 42;

HINSTANCE WINAPI FakeOpen(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show) {
    g_opened.push_back(std::wstring(verb) + L" " + file + L" " + std::to_wstring(show));
    return reinterpret_cast<HINSTANCE>(g_openResult);
}

// A popup with a STATIC child holding text, font set before any link.
class LinkWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_BORDER, 50, 50, 320, 80, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, parent_);
        // Wine hands activated windows to the window manager, and without
        // one under Xvfb their hiding waits 2 s: shown without activation.
        ShowWindow(parent_, SW_SHOWNOACTIVATE);
        child_ = CreateWindowExW(0, L"STATIC", L"Visit the site", WS_CHILD | WS_VISIBLE, 10, 10, 290, 40,
                                 parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, child_);
        LOGFONTW font = {};
        // A negative height asks for the height of the characters rather than of the whole cell,
        // so it can be read back unchanged later.
        font.lfHeight = -13;
        wcscpy(font.lfFaceName, L"Tahoma");
        font_.Reset(CreateFontIndirectW(&font));
        font.lfHeight = -20;
        bigFont_.Reset(CreateFontIndirectW(&font));
        SendMessageW(child_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    }
    void TearDown() override {
        // Empty when a test has destroyed the window itself. The child goes with its parent.
        if (parent_)
            DestroyWindow(parent_);
    }

    HWND parent_ = nullptr;
    HWND child_ = nullptr;
    // The fonts are members, so they are deleted after TearDown has destroyed the windows using
    // them.
    ScopedFont font_;
    ScopedFont bigFont_;
};

void ServeMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (DWORD passed = 0; passed < milliseconds; passed = GetTickCount() - start) {
        // Waits for the time left, not the full time again. The loop condition keeps passed below
        // milliseconds, so the subtraction cannot wrap.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - passed, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

LONG FontHeight(HFONT font, bool* underlined = nullptr) {
    LOGFONTW info = {};
    GetObjectW(font, sizeof(info), &info);
    if (underlined)
        *underlined = info.lfUnderline != 0;
    return info.lfHeight;
}

}  // namespace

TEST(HyperLinkWindowParts, TagsSplitTheLabelInAnyCase) {
    // A split needs an opening tag followed by a closing one. The link between them may be empty,
    // as in the third row; tags in the wrong order do not count.
    const struct {
        const wchar_t* label;
        bool split;
        const wchar_t* before;
        const wchar_t* link;
        const wchar_t* after;
    } rows[] = {
        {L"Read the <a>terms</a> now", true, L"Read the ", L"terms", L" now"},
        {L"<A>Up</A>per", true, L"", L"Up", L"per"},
        {L"x<a></A>", true, L"x", L"", L""},
        {L"no tags", false, L"", L"", L""},
        {L"<a>open only", false, L"", L"", L""},
        {L"</a>closing first<a>", false, L"", L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.label));
        // Filled beforehand to show that a label without a split empties all three parts instead
        // of leaving the old text.
        std::wstring before = L"old", link = L"old", after = L"old";
        EXPECT_EQ(row.split, HyperLinkWindow::GetLabelParts(row.label, before, link, after));
        EXPECT_EQ(row.before, before);
        EXPECT_EQ(row.link, link);
        EXPECT_EQ(row.after, after);
    }
}

TEST(HyperLinkWindowParts, AnchorColoursAreThreeDecimalNumbers) {
    // Spaces around a number are accepted, but each of the three must be present and at most 255.
    const struct {
        const wchar_t* text;
        bool valid;
        COLORREF color;
    } rows[] = {
        {L"0,0,255", true, RGB(0, 0, 255)},
        {L" 12 , 34 ,56 ", true, RGB(12, 34, 56)},
        {L"255,255,255", true, RGB(255, 255, 255)},
        {L"256,0,0", false, 0},
        {L"1,2", false, 0},
        {L"1,2,3,4", false, 0},
        {L"1,,3", false, 0},
        {L"a,b,c", false, 0},
        {L"-1,0,0", false, 0},
        {L"", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.text));
        COLORREF color = RGB(1, 2, 3);
        EXPECT_EQ(row.valid, HyperLinkWindow::ParseAnchorColor(row.text, color));
        // A refused text must leave the colour as it was, which is how a caller keeps its default.
        EXPECT_EQ(row.valid ? row.color : RGB(1, 2, 3), color);
    }
}

TEST_F(LinkWindowTest, AttachingTakesTheWindowsTextFontAndTheBrowsersAnchorColour) {
    ScratchRegistryKey scratch;
    scratch.SetString(L"Software\\Microsoft\\Internet Explorer\\Settings", L"Anchor Color", L"0,128,0");
    scratch.SetString(L"Software\\Microsoft\\Internet Explorer\\Settings", L"Anchor Color Visited", L"bad");
    HyperLinkWindow link;
    {
        // The redirection covers the attaching alone. The colours are read then and kept, so the
        // checks below work with the real key back in place.
        PredefinedKeyOverride user(HKEY_CURRENT_USER, scratch.Get());
        ASSERT_TRUE(link.Attach(child_));
    }
    // Without this style a STATIC lets mouse input through to its parent, and the link would not
    // get clicks.
    EXPECT_NE(0, GetWindowLongW(child_, GWL_STYLE) & SS_NOTIFY);
    EXPECT_EQ(L"Visit the site", link.GetLabel());
    EXPECT_EQ(RGB(0, 128, 0), link.GetLinkColor());
    EXPECT_EQ(RGB(128, 0, 128), link.GetVisitedColor());  // not a colour: the default stays
    EXPECT_NE(nullptr, link.GetTooltip());

    // The normal font is the very handle the control had. The link font is a copy made by the
    // link, equal in height but underlined.
    EXPECT_EQ(font_.Get(), link.GetNormalFont());
    EXPECT_EQ(reinterpret_cast<LRESULT>(font_.Get()), SendMessageW(child_, WM_GETFONT, 0, 0));
    bool underlined = false;
    EXPECT_TRUE(link.OwnsLinkFont());
    EXPECT_EQ(-13, FontHeight(link.GetLinkFont(), &underlined));
    EXPECT_TRUE(underlined);
    // Asks a dialog to pass characters on, which the link needs for its keys.
    EXPECT_EQ(DLGC_WANTCHARS, SendMessageW(child_, WM_GETDLGCODE, 0, 0));

    // A new font: the own link font follows it.
    SendMessageW(child_, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont_.Get()), TRUE);
    EXPECT_EQ(bigFont_.Get(), link.GetNormalFont());
    EXPECT_EQ(-20, FontHeight(link.GetLinkFont(), &underlined));
    EXPECT_TRUE(underlined);
    RedrawWindow(parent_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ServeMessagesFor(100);  // the X server shows the pixels a moment later
    const std::wstring shot = ScreenshotPath(L"hyperlink-window");
    EXPECT_TRUE(SaveWindowShot(parent_, shot));

    // A font of the caller's as link font is not remade.
    link.SetLinkFont(font_.Get());
    EXPECT_FALSE(link.OwnsLinkFont());
    SendMessageW(child_, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont_.Get()), TRUE);
    // The handle is still the caller's 13-high font, though the normal font has just become the
    // 20-high one.
    EXPECT_EQ(font_.Get(), link.GetLinkFont());
}

TEST_F(LinkWindowTest, EnterAndSpaceActivateAndOpeningMarksTheLinkVisited) {
    CountingLink link;
    ASSERT_TRUE(link.Attach(child_));
    // Four keys are sent and two must count: the letter and the tab do nothing.
    for (WPARAM key : {WPARAM('a'), WPARAM(VK_RETURN), WPARAM(VK_TAB), WPARAM(VK_SPACE)})
        SendMessageW(child_, WM_CHAR, key, 0);
    EXPECT_EQ(2, link.navigations);

    g_opened.clear();
    // Without a target the opener is not called at all, and the answer is 0.
    EXPECT_EQ(0, link.OpenHyperLink(&FakeOpen));  // no target yet
    EXPECT_TRUE(g_opened.empty());
    ASSERT_TRUE(link.SetHyperLink(L"twlink:go"));
    g_openResult = 2;  // file not found
    EXPECT_EQ(2, link.OpenHyperLink(&FakeOpen));
    // A result of 2 is a failure, so the link must not turn to its visited colour.
    EXPECT_FALSE(link.IsVisited());
    g_openResult = 42;
    EXPECT_EQ(42, link.OpenHyperLink(&FakeOpen));
    EXPECT_TRUE(link.IsVisited());
    // The failed attempt was recorded as well, so the successful one is entry 1.
    ASSERT_EQ(2u, g_opened.size());
    EXPECT_EQ(L"open twlink:go 1", g_opened[1]);  // SW_SHOWNORMAL
}

TEST_F(LinkWindowTest, TheWholeLabelIsTheLinkWithoutTagsAlignedAsTheStatic) {
    SetWindowTextW(child_, L"All of it");
    const struct {
        DWORD align;
        const char* name;
    } rows[] = {{SS_LEFT, "left"}, {SS_CENTER, "centre"}, {SS_RIGHT, "right"}};
    RECT client = {};
    GetClientRect(child_, &client);
    int width = -1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The alignment is part of the type bits, so these are cleared before the new one is set.
        // It must be done before attaching, along with the text above.
        SetWindowLongW(child_, GWL_STYLE, (GetWindowLongW(child_, GWL_STYLE) & ~SS_TYPEMASK) | row.align);
        // Declared inside the loop: its destructor gives the STATIC back, and the next row can
        // attach to it anew.
        HyperLinkWindow link;
        ASSERT_TRUE(link.Attach(child_));
        const RECT rect = link.GetLinkRect();
        // The first row sets the width, and alignment must not change it in the others.
        if (width < 0)
            width = rect.right - rect.left;
        EXPECT_EQ(width, rect.right - rect.left);
        EXPECT_GT(width, 10);
        // Shows that the rectangle fits the text and not the whole control. If it filled the
        // control, all three alignments would start at 0 and the check below would prove little.
        EXPECT_LT(width, client.right / 2);
        // The client area is 290 wide, so a text of 60 would start at 0, 115 or 230.
        const int expectedLeft = row.align == SS_LEFT     ? 0
                                 : row.align == SS_CENTER ? (client.right - width) / 2
                                                          : client.right - width;
        EXPECT_EQ(expectedLeft, rect.left);
    }
}

TEST_F(LinkWindowTest, GivingTheWindowBackOrDestroyingItReleasesTheTooltipAndOwnFonts) {
    HWND tooltip = nullptr;
    {
        HyperLinkWindow link;
        ASSERT_TRUE(link.Attach(child_));
        tooltip = link.GetTooltip();
        ASSERT_TRUE(IsWindow(tooltip));
    }
    // The link's destructor has run while the STATIC lives on.
    EXPECT_FALSE(IsWindow(tooltip));
    // The STATIC answers for itself again.
    EXPECT_EQ(reinterpret_cast<LRESULT>(font_.Get()), SendMessageW(child_, WM_GETFONT, 0, 0));
    EXPECT_NE(DLGC_WANTCHARS, SendMessageW(child_, WM_GETDLGCODE, 0, 0));

    HyperLinkWindow link;
    ASSERT_TRUE(link.Attach(child_));
    tooltip = link.GetTooltip();
    // The other order: the window goes first and the link object stays. It must drop its handles
    // by itself when the child is destroyed.
    DestroyWindow(parent_);
    // Keeps TearDown from destroying the window a second time.
    parent_ = nullptr;
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(nullptr, link.GetHwnd());
    EXPECT_EQ(nullptr, link.GetLinkFont());
}
