// Hyperlinks built from real packages: the window and its styles, Enter,
// Space and a click that open the URL through the shell (a "twlink:"
// protocol whose handler notes what it got) and run the control's rows, a
// link that cannot open, the looks (blue and underlined, a text style's
// colour, grey when disabled, "<br/>" and wrapping after the link), and the
// markup rules as tables.
#include "stubs/setup/controls/HyperLinkControl.h"
#include "platform/core/GdiHolders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>
#include <shellapi.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>

using namespace controls_test;
using control_test::PumpUntil;
using control_test::SessionStandIn;

namespace {

// Tests hyperlinks at three levels: the static markup functions as plain tables, built controls
// driven by input or messages, and their drawing read back from the screen. Opening a link and
// running its ControlEvent rows are observed separately: the first through a log written by a
// registered protocol handler or through a replaced ShellExecute, the second through a session
// object that counts SetProperty events. Runs happen on other threads, so tests pump messages
// until both have shown, join the run, and only then compare totals. Drawing is judged by counting
// pixels of a colour inside rectangles taken from the link itself.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The "twlink:" protocol with the link recorder as its handler, in
// HKEY_CLASSES_ROOT or, when that is not writable, in the user's classes;
// removed at the end of the scope.
class ScopedLinkProtocol {
public:
    // Stops at the first root where all three values could be written. A partly written tree is
    // deleted before the next root is tried, so nothing is left in a root that is not remembered.
    ScopedLinkProtocol(const std::wstring& recorder, const std::wstring& log) {
        // The shell puts the URL in place of %1. All three parts are quoted, so blanks in a path
        // or URL do not split an argument.
        const std::wstring command = L"\"" + recorder + L"\" \"" + log + L"\" \"%1\"";
        for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) {
            // Set before the first Write, which creates its key below root_; the destructor
            // deletes from the same place.
            root_ = root;
            path_ = root == HKEY_CLASSES_ROOT ? L"twlink" : L"Software\\Classes\\twlink";
            if (Write(path_, nullptr, L"URL:twlink") && Write(path_, L"URL Protocol", L"") &&
                Write(path_ + L"\\shell\\open\\command", nullptr, command))
                return;
            RegDeleteTreeW(root_, path_.c_str());
        }
        // Neither root worked: IsRegistered answers false and the destructor has nothing to
        // delete.
        root_ = nullptr;
    }
    ~ScopedLinkProtocol() {
        if (root_)
            RegDeleteTreeW(root_, path_.c_str());
    }
    bool IsRegistered() const { return root_ != nullptr; }

private:
    // A null name writes the key's default value. RegCreateKeyExW also creates the missing keys in
    // between, so the command path needs no separate steps.
    bool Write(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root_, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        // The size is in bytes and includes the terminating null: the 10 characters of
        // "URL:twlink" are written as 22 bytes.
        const LONG written = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return written == ERROR_SUCCESS;
    }

    HKEY root_ = nullptr;
    std::wstring path_;
};

// The lines the recorder wrote so far.
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    // A log that does not exist yet reads as no lines, so a test can poll it before the handler
    // has run for the first time.
    std::ifstream file(Narrow(path));
    std::string line;
    while (std::getline(file, line)) {
        // A carriage return left at the end would make the comparison with the URL fail.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The client area as drawn on the screen.
class ClientPixels {
public:
    // Copies what the window shows at this moment, so it must be visible and already painted. When
    // no bitmap can be made, pixels_ stays empty.
    explicit ClientPixels(HWND window) {
        RECT client = {};
        GetClientRect(window, &client);
        width_ = client.right;
        height_ = client.bottom;
        uint32_t* bits = nullptr;
        ScopedBitmap bitmap(MakeDibSection(width_, height_, &bits));
        if (!bitmap || !bits)
            return;
        ClientDC screen(window);
        MemoryDC memory(screen);
        {
            SelectGuard selected(memory, bitmap.Get());
            BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        }
        // The bitmap and its bits go away with the constructor, so the pixels are copied out.
        pixels_.assign(bits, bits + static_cast<size_t>(width_) * height_);
    }
    // Pixels of the rectangle (clipped to the client) for which match holds.
    int Count(RECT rect, const std::function<bool(int r, int g, int b)>& match) const {
        // Right and bottom are exclusive. A rectangle that is empty or lies outside the client
        // area gives 0.
        int count = 0;
        for (int y = std::max(0L, rect.top); y < std::min<LONG>(height_, rect.bottom); ++y) {
            for (int x = std::max(0L, rect.left); x < std::min<LONG>(width_, rect.right); ++x) {
                // A pixel here is 0x00RRGGBB, with red in the high byte, the reverse of a
                // COLORREF. Row 0 is taken as the top row.
                const uint32_t p = pixels_[static_cast<size_t>(y) * width_ + x];
                if (match((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
                    ++count;
            }
        }
        return count;
    }
    // The longest row of matching pixels inside rect (a row count).
    int WidestRow(RECT rect, const std::function<bool(int, int, int)>& match) const {
        int widest = 0;
        // Each row is counted by itself, one pixel high, and gaps do not end it. An underline
        // fills nearly its whole row, while a row through letters has many gaps, which is how the
        // tests tell the two apart.
        for (LONG y = rect.top; y < rect.bottom; ++y)
            widest = std::max(widest, Count(RECT{rect.left, y, rect.right, y + 1}, match));
        return widest;
    }
    // False when no bitmap was made; width_ and height_ are then set although there are no pixels
    // to index.
    bool IsValid() const { return !pixels_.empty(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

// The dark pixels of text drawn alone in black on white with font.
int DarkPixelsOf(HFONT font, const std::wstring& text) {
    uint32_t* bits = nullptr;
    constexpr int kWidth = 600;
    constexpr int kHeight = 60;
    ScopedBitmap bitmap(MakeDibSection(kWidth, kHeight, &bits));
    // The callers require more than 20 pixels, so -1 fails there instead of passing as a count.
    if (!bitmap || !bits)
        return -1;
    MemoryDC dc(nullptr);
    SelectGuard selectedBitmap(dc, bitmap.Get());
    SelectGuard selectedFont(dc, font);
    RECT rect = {0, 0, kWidth, kHeight};
    // A new DIB section is all zero, which is black, so without the fill every pixel would count
    // as dark.
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE);
    // GDI may still hold drawing calls in its batch; the bits are read directly, so they have to
    // be carried out first.
    GdiFlush();
    int count = 0;
    for (int at = 0; at < kWidth * kHeight; ++at) {
        const uint32_t p = bits[at];
        // The same limit as in Dark, so this count can be compared with one taken from the screen.
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 240)
            ++count;
    }
    return count;
}

// The ranges are wide because smoothed letter edges mix the text colour with the background; only
// pixels near the full colour count.
bool Blue(int r, int g, int b) { return b >= 160 && r < 110 && g < 110; }
bool Red(int r, int g, int b) { return r >= 160 && g < 110 && b < 110; }
bool Dark(int r, int g, int b) { return r + g + b < 240; }

// Close to COLOR_GRAYTEXT.
bool GreyText(int r, int g, int b) {
    // Read from the system at each call, so the test follows the colours in use instead of
    // assuming a fixed grey.
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    return std::abs(r - GetRValue(grey)) < 40 && std::abs(g - GetGValue(grey)) < 40 &&
           std::abs(b - GetBValue(grey)) < 40;
}

// Notes the ShellExecute calls that reach the seam and answers a fixed result.
struct ShellCall {
    HWND owner;
    std::wstring verb;
    std::wstring file;
    INT show;
};
std::vector<ShellCall> g_shellCalls;
// ShellExecute reports success with a value above 32, so 42 stands for a link that opened.
INT_PTR g_shellResult = 42;

HINSTANCE WINAPI FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show) {
    // Null strings are noted as empty ones, since a std::wstring must not be built from null.
    g_shellCalls.push_back(ShellCall{owner, verb ? verb : L"", file ? file : L"", show});
    return reinterpret_cast<HINSTANCE>(g_shellResult);
}

class HyperLinkTest : public PackageControlsTest {
protected:
    // Has to run before AddSetX, which inserts into this table. The key takes in event, argument
    // and condition, so one control can have several rows.
    void AddControlEventTable() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    }
    // The event "[X]" sets property X to the value, and the condition "1" is always true. Each run
    // of the control therefore shows as one SetProperty event and as the new value of X.
    void AddSetX(const wchar_t* dialog, const wchar_t* control, const wchar_t* value) {
        ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                     {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                     {dialog, control, L"[X]", value, L"1", 1}));
    }
    void AddStyle(const wchar_t* name, int color, int bits) {
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                     {name, L"Tahoma", 10, color, bits}));
    }
    // The cast is not checked: pass only controls built from a Hyperlink row.
    static HyperLinkControl* AsLink(NativeControl* control) { return static_cast<HyperLinkControl*>(control); }
    // The link rectangle's centre on the screen.
    static POINT LinkCentre(HyperLinkControl* link) {
        // The link rectangle is in client coordinates, while the mouse input needs screen
        // coordinates.
        const RECT& rect = link->GetLinkWindow().GetLinkRect();
        POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(link->GetWindow(), &point);
        return point;
    }
    // Waits for the run a link started; false when it never ended.
    static bool JoinRun() { return EventPublisher::JoinRunningThreads(5000); }
};

}  // namespace

// The count is the number of characters between the end of the link and the first break after it:
// " now" gives 4, "ab" gives 2, and a break directly after the link gives 0. It is -1 when the
// first break comes before the end of the link.
TEST(HyperLinkMarkup, ALineBreakAfterTheLinkFixesHowMuchStaysOnItsLine) {
    const struct {
        const wchar_t* markup;
        const wchar_t* label;
        int breakCount;  // the count starts at 7
    } rows[] = {
        {L"Read the <a>terms</a><br/>before you continue", L"Read the <a>terms</a>before you continue", 0},
        {L"<a>Visit</a> now<br/>later", L"<a>Visit</a> nowlater", 4},
        // Every "<br/>" goes; the first one counts.
        {L"<a>x</a>ab<br/>c<br/>d", L"<a>x</a>abcd", 2},
        // A break before the end of the link: no fixed count, the width decides.
        {L"<a>two<br/>lines</a> after", L"<a>twolines</a> after", -1},
        {L"<br/>before <a>x</a> after", L"before <a>x</a> after", -1},
        // Without either of the two the markup is the label and the count stays.
        {L"no break <a>x</a> here", L"no break <a>x</a> here", 7},
        {L"text<br/>only", L"text<br/>only", 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.markup));
        // No row leads to 7 by rule, so finding 7 afterwards proves that the count was not
        // touched, which 0 or -1 could not show.
        int breakCount = 7;
        EXPECT_EQ(row.label, GenericLinkTextControl::StripLineBreaks(row.markup, breakCount));
        EXPECT_EQ(row.breakCount, breakCount);
    }
}

// The length asked about ends before a blank, but the count includes that blank. For " and more
// text" with 9 fitting, 4 and 9 fit and 14 does not, so the count is 9 + 1 = 10. When everything
// fits it is the full 14, with no blank to add. The blank at the very start is not a cut.
TEST(HyperLinkMarkup, TheTextAfterTheLinkStaysOnItsLineUpToTheLastCutThatFits) {
    const struct {
        const wchar_t* after;
        size_t fitting;  // the longest prefix that fits on the line
        int count;
        std::vector<size_t> asked;
    } rows[] = {
        {L" and more text", 9, 10, {4, 9, 14}},
        {L" and more text", 100, 14, {4, 9, 14}},
        {L" and more text", 3, 0, {4}},  // not even the first piece fits: stops there
        {L" and more text", 5, 5, {4, 9}},
        {L"word", 10, 4, {4}},
        {L"word", 2, 0, {4}},
        {L"a\tb\r\nc", 3, 4, {1, 3, 4}},  // tabs, CR and LF cut too
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.after) + " fitting " + std::to_string(row.fitting));
        std::vector<size_t> asked;
        // Notes each length asked, so the test also proves that the search goes upwards and stops
        // at the first piece that does not fit.
        const int count = GenericLinkTextControl::CountOnLinkLine(row.after, [&](size_t length) {
            asked.push_back(length);
            return length <= row.fitting;
        });
        EXPECT_EQ(row.count, count);
        EXPECT_EQ(row.asked, asked);
    }
}

// Doubling applies to every single ampersand, inside the link and outside, even to those already
// in pairs: "A&&B" becomes "A&&&&B". A caption with a tag keeps its own link, and an empty one
// still gets an empty link.
TEST(HyperLinkMarkup, ACaptionWithoutATagIsAllLinkAndNoPrefixDoublesAmpersands) {
    const struct {
        const wchar_t* caption;
        bool noPrefix;
        const wchar_t* markup;
    } rows[] = {
        {L"Visit us", false, L"<a>Visit us</a>"},
        {L"Read the <a>terms</a> now", false, L"Read the <a>terms</a> now"},
        {L"Tom & Jerry", false, L"<a>Tom & Jerry</a>"},
        {L"Tom & Jerry", true, L"<a>Tom && Jerry</a>"},
        {L"A&&B <a>c&d</a>", true, L"A&&&&B <a>c&&d</a>"},
        {L"", false, L"<a></a>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.caption));
        EXPECT_EQ(row.markup, HyperLinkControl::MakeCaptionMarkup(row.caption, row.noPrefix));
    }
}

TEST_F(HyperLinkTest, EnterSpaceAndAClickEachOpenTheUrlOnceAndRunTheRows) {
    // The handler is a separate program that must be built beforehand; without it the links would
    // have nothing to start and no line would reach the log.
    const std::wstring recorder = BuildFile(L"tools\\linkrecorder\\linkrecorder.exe");
    ASSERT_TRUE(PathExists(recorder)) << "build the linkrecorder target: " << Narrow(recorder);
    ScratchFolder folder;
    const std::wstring log = folder.File(L"links.log");
    // Declared after the folder, so the registration is removed before the folder that holds its
    // log.
    ScopedLinkProtocol protocol(recorder, log);
    ASSERT_TRUE(protocol.IsRegistered());

    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Links", 300, 100, L"Link"));
    ASSERT_TRUE(InsertControl(*package_, L"Links", L"Link", L"Hyperlink", 10, 10, 200, 15, 0x3, nullptr,
                              L"<a href=\"twlink:hello?x=1\">Visit us</a>"));
    AddSetX(L"Links", L"Link", L"clicked");
    OpenPackage(L"Links");
    SessionStandIn session(&dispatcher_, package_->Db());
    auto* link = AsLink(Build(L"Link"));
    ASSERT_NE(nullptr, link);
    HWND window = link->GetWindow();

    const WindowInfo info = WindowTree::Describe(window);
    EXPECT_EQ(L"Static", info.className);
    // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_GROUP | WS_TABSTOP | SS_NOTIFY
    EXPECT_EQ(0x56030100u, info.style);
    EXPECT_EQ(0u, info.exStyle);
    EXPECT_EQ(0, info.id);
    // The window text keeps the tag but not the address, which is stored apart and returned by
    // GetUrl.
    EXPECT_EQ(L"<a>Visit us</a>", info.text);
    EXPECT_EQ(L"twlink:hello?x=1", link->GetUrl());
    EXPECT_EQ(L"<a>Visit us</a>", link->GetLinkWindow().GetLabel());
    // The dialog's keyboard handling asks with this message; the answer requests WM_CHAR for the
    // link.
    EXPECT_EQ(DLGC_WANTCHARS, SendMessageW(window, WM_GETDLGCODE, 0, 0));
    EXPECT_FALSE(link->GetLinkWindow().IsVisited());

    // Key presses go to the focused window of the active one, so both must be right before any
    // input is sent. The ASSERT on the focus stops the test before keys reach another window.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(window);
    ASSERT_EQ(window, GetFocus());
    const struct {
        const char* how;
        std::function<bool()> act;
    } steps[] = {
        {"Enter", [] { return UiDriver::Enter(); }},
        {"Space", [] { return UiDriver::PressKey(VK_SPACE); }},
        {"click", [link] { return UiDriver::ClickAt(LinkCentre(link)); }},
    };
    // Neither the log nor the session is reset between steps, so the totals must be 1, 2 and 3.
    size_t expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.how);
        ++expected;
        ASSERT_TRUE(step.act());
        // The log is written by another process and the event comes from the link's run, so either
        // can arrive first; the wait ends when both are there.
        EXPECT_TRUE(PumpUntil([&] {
            return ReadLines(log).size() >= expected && session.Count(EventIds::SetProperty) >= expected;
        }));
        ASSERT_TRUE(JoinRun());
        PumpMessagesFor(300);  // a second open or run would show by now
        const std::vector<std::string> lines = ReadLines(log);
        EXPECT_EQ(expected, lines.size());
        EXPECT_EQ(expected, session.Count(EventIds::SetProperty));
        for (const std::string& line : lines)
            EXPECT_EQ("twlink:hello?x=1", line);
    }
    EXPECT_EQ(L"clicked", package_->Db()->GetProperty(L"X"));
    EXPECT_TRUE(link->GetLinkWindow().IsVisited());
    EXPECT_EQ(window, GetFocus());  // the click kept the focus on the link
}

// A failed or absent open affects only the visited mark. The ControlEvent rows run in all three
// cases, and the session's count grows by one with each link.
TEST_F(HyperLinkTest, ALinkThatDoesNotOpenOrHasNoUrlStillRunsItsRows) {
    AddControlEventTable();
    ASSERT_TRUE(InsertDialog(*package_, L"Broken", 300, 140, L"Unregistered"));
    const struct {
        const wchar_t* name;
        const wchar_t* text;
        bool fake;               // through a fake ShellExecute answering 42
        size_t shellCalls;       // calls that reach the fake
        bool visited;
    } rows[] = {
        // The real shell: an unregistered scheme fails (31 under Wine).
        {L"Unregistered", L"<a href=\"twnothing:x\">Broken</a>", false, 0, false},
        {L"NoAnchor", L"Just a text", true, 0, false},
        {L"Opened", L"See <a href=\"https://example.invalid/\">this</a>", true, 1, true},
    };
    int y = 10;
    for (const auto& row : rows) {
        ASSERT_TRUE(
            InsertControl(*package_, L"Broken", row.name, L"Hyperlink", 10, y, 200, 15, 0x3, nullptr, row.text));
        // Each link sets X to its own name, so a value left by the link before it cannot pass for
        // a new run.
        AddSetX(L"Broken", row.name, row.name);
        y += 30;
    }
    OpenPackage(L"Broken");
    SessionStandIn session(&dispatcher_, package_->Db());
    size_t runs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        auto* link = AsLink(Build(row.name));
        ASSERT_NE(nullptr, link);
        g_shellCalls.clear();
        // Starts from the seams in force and changes one entry, for this row only; the scope ends
        // with the loop pass, so the next row starts from the real shell again.
        InstallerUiSeams seams = GetInstallerUiSeams();
        if (row.fake)
            seams.shellExecute = &FakeShellExecute;
        ScopedInstallerUiSeams scoped(seams);
        // Sent straight to the window, so this test needs neither focus nor an active dialog.
        SendMessageW(link->GetWindow(), WM_CHAR, VK_RETURN, 0);
        ++runs;
        EXPECT_TRUE(PumpUntil([&] { return session.Count(EventIds::SetProperty) >= runs; }));
        ASSERT_TRUE(JoinRun());
        EXPECT_EQ(row.name, package_->Db()->GetProperty(L"X"));
        EXPECT_EQ(row.visited, link->GetLinkWindow().IsVisited());
        EXPECT_EQ(row.shellCalls, g_shellCalls.size());
        // The fake is reached only by the row with a URL, and the address it gets is the one from
        // the href, not the text of the link.
        for (const ShellCall& call : g_shellCalls) {
            EXPECT_EQ(nullptr, call.owner);
            EXPECT_EQ(L"open", call.verb);
            EXPECT_EQ(L"https://example.invalid/", call.file);
            EXPECT_EQ(SW_SHOWNORMAL, call.show);
        }
    }
    // Wine's answer for a scheme without a handler (SE_ERR_NOASSOC).
    EXPECT_EQ(SE_ERR_NOASSOC, AsLink(controls_[0].get())->GetLinkWindow().OpenHyperLink(&::ShellExecuteW));
    // Without an anchor there is neither URL nor caption: an empty link.
    auto* plain = AsLink(controls_[1].get());
    EXPECT_EQ(L"", plain->GetUrl());
    EXPECT_EQ(L"<a></a>", plain->GetLinkWindow().GetLabel());
}

TEST_F(HyperLinkTest, LinksAreBlueAndUnderlinedInTheirStyleGreyWhenDisabledAndBreakAfterBr) {
    // In a COLORREF red is the low byte, so 255 is pure red. No style bits are set, which lets the
    // test show that the control adds no underline of its own.
    AddStyle(L"Red", 255, 0);
    AddControlEventTable();
    // Only the disabled link gets a row, so that a click wrongly taken by it would be counted.
    AddSetX(L"Looks", L"Grey", L"clicked");
    ASSERT_TRUE(InsertDialog(*package_, L"Looks", 330, 190, L"Blue"));
    ASSERT_TRUE(InsertControl(*package_, L"Looks", L"Blue", L"Hyperlink", 10, 10, 300, 15, 0x3, nullptr,
                              L"<a href=\"twlink:a\">Visit us</a>", L"Red"));
    ASSERT_TRUE(InsertControl(*package_, L"Looks", L"Red", L"Hyperlink", 10, 35, 300, 15, 0x3, nullptr,
                              L"{\\Red}<a href=\"twlink:b\">A red link</a>", L"Grey"));
    // The attributes lack the enabled bit 2 that the other links have in 0x3, so this link is
    // visible but disabled.
    ASSERT_TRUE(InsertControl(*package_, L"Looks", L"Grey", L"Hyperlink", 10, 60, 300, 15, 0x1, nullptr,
                              L"Read the <a href=\"twlink:c\">grey terms</a> now", L"Break"));
    ASSERT_TRUE(InsertControl(*package_, L"Looks", L"Break", L"Hyperlink", 10, 85, 300, 30, 0x3, nullptr,
                              L"Read the <a href=\"twlink:d\">terms</a><br/>before you continue", L"Wrap"));
    ASSERT_TRUE(InsertControl(*package_, L"Looks", L"Wrap", L"Hyperlink", 10, 125, 150, 50, 0x3, nullptr,
                              L"See <a href=\"twlink:e\">this</a> and read on past the edge of the box", L"Blue"));
    OpenPackage(L"Looks");
    BuildAll(L"");
    ASSERT_EQ(5u, controls_.size());
    // Gives the windows time to paint; the pixel checks below read what is on the screen.
    PumpMessagesFor(200);
    const std::wstring shot = ShotPath(L"hyperlinks");
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, shot));

    // The indexes stand for the order in which the controls were inserted, which is also their tab
    // order. A link added in between shifts those after it.
    auto* blue = AsLink(controls_[0].get());
    auto* red = AsLink(controls_[1].get());
    auto* grey = AsLink(controls_[2].get());
    auto* lineBreak = AsLink(controls_[3].get());
    auto* wrap = AsLink(controls_[4].get());

    // Without a style: the anchor colour (none in the prefix) and an own
    // underlined copy of the normal font.
    EXPECT_EQ(RGB(0, 0, 255), blue->GetLinkWindow().GetLinkColor());
    EXPECT_EQ(RGB(0, 0, 255), blue->GetLinkWindow().GetVisitedColor());
    EXPECT_TRUE(blue->GetLinkWindow().OwnsLinkFont());
    LOGFONTW font = {};
    ASSERT_TRUE(GetObjectW(blue->GetLinkWindow().GetLinkFont(), sizeof(font), &font));
    EXPECT_TRUE(font.lfUnderline);
    // With one: the style's font as it is, in its colour for both states.
    EXPECT_EQ(static_cast<COLORREF>(255), red->GetLinkWindow().GetLinkColor());
    EXPECT_EQ(static_cast<COLORREF>(255), red->GetLinkWindow().GetVisitedColor());
    EXPECT_EQ(styles_.GetFont(L"Red"), red->GetLinkWindow().GetLinkFont());
    EXPECT_FALSE(red->GetLinkWindow().OwnsLinkFont());

    {
        SCOPED_TRACE("blue");
        ClientPixels pixels(blue->GetWindow());
        ASSERT_TRUE(pixels.IsValid());
        const RECT linkRect = blue->GetLinkWindow().GetLinkRect();
        const int width = linkRect.right - linkRect.left;
        EXPECT_GT(pixels.Count(linkRect, Blue), 20);
        // Letters alone do not fill 80 percent of any row, so a row this full is taken for the
        // underline. For a link 50 pixels wide the limit is 40.
        EXPECT_GE(pixels.WidestRow(linkRect, Blue), width * 8 / 10) << "underline";
    }
    {
        SCOPED_TRACE("red");
        ClientPixels pixels(red->GetWindow());
        const RECT linkRect = red->GetLinkWindow().GetLinkRect();
        const int width = linkRect.right - linkRect.left;
        EXPECT_GT(pixels.Count(linkRect, Red), 20);
        EXPECT_EQ(0, pixels.Count(linkRect, Blue));
        // The counterpart to the blue link: with no underline in the style, not even the fullest
        // row reaches half the width.
        EXPECT_LT(pixels.WidestRow(linkRect, Red), width / 2) << "no underline added";
    }
    {
        SCOPED_TRACE("grey");
        EXPECT_FALSE(IsWindowEnabled(grey->GetWindow()));
        ClientPixels pixels(grey->GetWindow());
        RECT client = {};
        GetClientRect(grey->GetWindow(), &client);
        EXPECT_EQ(0, pixels.Count(client, Blue));
        // Much stricter than Dark: grey text is dark too, and only nearly black pixels, with a
        // channel sum below 60, would betray text drawn in its normal colour.
        EXPECT_EQ(0, pixels.Count(client, [](int r, int g, int b) { return r + g + b < 60; })) << "no black text";
        EXPECT_GT(pixels.Count(grey->GetLinkWindow().GetLinkRect(), GreyText), 10);
        const RECT& linkRect = grey->GetLinkWindow().GetLinkRect();
        // The link's left and right edges split the line, so the text before and after the link is
        // checked for grey separately from the link itself.
        EXPECT_GT(pixels.Count(RECT{0, client.top, linkRect.left, linkRect.bottom}, GreyText), 10) << "before";
        EXPECT_GT(pixels.Count(RECT{linkRect.right, client.top, client.right, linkRect.bottom}, GreyText), 10)
            << "after";
    }
    {
        SCOPED_TRACE("disabled click");
        // Created just for this block, so its count starts at 0 and any event must come from the
        // click.
        SessionStandIn session(&dispatcher_, package_->Db());
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        ASSERT_TRUE(UiDriver::ClickAt(LinkCentre(grey)));
        // Nothing is expected to happen, so there is no event to wait for; a run started by
        // mistake gets this time to show.
        PumpMessagesFor(300);
        EXPECT_TRUE(JoinRun());
        EXPECT_EQ(0u, session.Count(EventIds::SetProperty));
        EXPECT_FALSE(grey->GetLinkWindow().IsVisited());
    }
    {
        SCOPED_TRACE("<br/>");
        EXPECT_EQ(L"Read the <a>terms</a>before you continue", lineBreak->GetLinkWindow().GetLabel());
        EXPECT_EQ(0, lineBreak->GetBreakCount());
        ClientPixels pixels(lineBreak->GetWindow());
        RECT client = {};
        GetClientRect(lineBreak->GetWindow(), &client);
        const RECT& linkRect = lineBreak->GetLinkWindow().GetLinkRect();
        const int lineHeight = lineBreak->GetLineHeight();
        ASSERT_GT(lineHeight, 0);
        EXPECT_GT(pixels.Count(RECT{0, 0, linkRect.left, lineHeight}, Dark), 10) << "before the link";
        EXPECT_EQ(0, pixels.Count(RECT{linkRect.right + 1, 0, client.right, lineHeight}, Dark)) << "after it";
        // The text after the break belongs at the left edge, on the second line, between one and
        // two line heights.
        EXPECT_GT(pixels.Count(RECT{0, lineHeight, client.right, 2 * lineHeight}, Dark), 20) << "next line";
    }
    {
        SCOPED_TRACE("wrap");
        const std::wstring after = L" and read on past the edge of the box";
        // There is no break in this text, so the count comes from the width: more than the leading
        // blank must fit beside the link, but not the whole rest.
        const int count = wrap->GetBreakCount();
        EXPECT_GT(count, 1);
        EXPECT_LT(count, static_cast<int>(after.size()));
        // The checks above do not stop the test on failure, so the index is guarded here against a
        // count outside the text.
        if (count > 0 && count <= static_cast<int>(after.size())) {
            EXPECT_EQ(L' ', after[count - 1]) << "cut at a blank";
        }
        ClientPixels pixels(wrap->GetWindow());
        RECT client = {};
        GetClientRect(wrap->GetWindow(), &client);
        const RECT& linkRect = wrap->GetLinkWindow().GetLinkRect();
        const int lineHeight = wrap->GetLineHeight();
        // Each line shows its part and nothing of the other (a word of the
        // first line must not drop onto the second).
        HFONT font = wrap->GetLinkWindow().GetNormalFont();
        // The count splits the text into the part beside the link and the part below it. Each is
        // drawn alone and its dark pixels are compared with those on the line where it belongs,
        // within a tenth: for 200 pixels, 20 either way.
        const int onLinkLine = DarkPixelsOf(font, after.substr(0, count));
        const int onNextLine = DarkPixelsOf(font, after.substr(count));
        // Also stops the test when no reference bitmap could be made, which gives -1.
        ASSERT_GT(onLinkLine, 20);
        ASSERT_GT(onNextLine, 20);
        EXPECT_NEAR(onLinkLine, pixels.Count(RECT{linkRect.right, 0, client.right, lineHeight}, Dark),
                    onLinkLine / 10);
        EXPECT_NEAR(onNextLine, pixels.Count(RECT{0, lineHeight, client.right, 2 * lineHeight}, Dark),
                    onNextLine / 10);
        // The text takes two lines at most, so nothing dark may appear below the second.
        EXPECT_EQ(0, pixels.Count(RECT{0, 2 * lineHeight, client.right, client.bottom}, Dark));
    }
}

// The parsing of the caption happens once, at creation. SetText replaces the label and works out
// the break count again, but leaves the stored address alone.
TEST_F(HyperLinkTest, ANewTextFreesTheBreakCountAndIsShownAsItIs) {
    ASSERT_TRUE(InsertDialog(*package_, L"Texts", 300, 100, L"Link"));
    ASSERT_TRUE(InsertControl(*package_, L"Texts", L"Link", L"Hyperlink", 10, 10, 250, 30, 0x20003, nullptr,
                              L"Tom & <a href=\"twlink:t\">Jerry &amp; co</a><br/>next"));
    OpenPackage(L"Texts");
    auto* link = AsLink(Build(L"Link"));
    ASSERT_NE(nullptr, link);
    // NoPrefix: every ampersand doubled, so each shows as itself.
    EXPECT_EQ(L"Tom && <a>Jerry &&amp; co</a>next", link->GetLinkWindow().GetLabel());
    EXPECT_EQ(0, link->GetBreakCount());
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"hyperlink-noprefix")));

    // No URL parsing, no doubling; the count is found again from the width.
    link->SetText(L"<a href=\"x\">Now</a> & tail");
    EXPECT_EQ(L"<a href=\"x\">Now</a> & tail", link->GetLinkWindow().GetLabel());
    EXPECT_EQ(L"twlink:t", link->GetLinkWindow().GetHyperLink());
    // All 5 characters of " tail" fit beside the link, so the count is the whole length; the 0
    // from the first text must not survive.
    link->SetText(L"<a>plain</a> tail");
    EXPECT_EQ(5, link->GetBreakCount());
    // A break in the new text is still honoured: it follows the link directly, so nothing stays on
    // the link's line.
    link->SetText(L"<a>again</a><br/> below");
    EXPECT_EQ(0, link->GetBreakCount());
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"hyperlink-set-text")));
}
