// Edit, MaskedEdit and PathEdit rows of a package that sets
// TW_CONTROL_VISUAL_STYLE, built through the factory: rich-edit windows with
// the plain edit's styles, the one-pixel border in the style's colours, the
// placeholder, the hover fade, the disabled painting, typing saved per key,
// the number check, mapped text, the template of the masked edit and the
// path check of the path edit. Saved under ui-shots/controls.
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include "stubs/setup/controls/PathEditControlOnRichEdit.h"
#include "stubs/setup/controls/StyledEditControl.h"
#include "stubs/setup/controls/StyledMaskedEditControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WineCheck.h"
#include <richedit.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace controls_test;
using control_test::SessionStandIn;
using control_test::WindowText;

namespace {

// The decimal in each comment is the form the colour takes in TW_CONTROL_VISUAL_STYLE: 0x333333 is
// 3355443. All are greys with equal channels, so the blue-green-red byte order of a COLORREF makes
// no difference. AddEdits passes the same numbers as text, so a change here needs the same change
// there.
constexpr COLORREF kFill = RGB(0x33, 0x33, 0x33);         // 3355443
constexpr COLORREF kFillHover = RGB(0x44, 0x44, 0x44);    // 4473924
constexpr COLORREF kBorder = RGB(0x66, 0x66, 0x66);       // 6710886
constexpr COLORREF kBorderHover = RGB(0x96, 0x96, 0x96);  // 9868950
// The disabled pair reaches the edits through TW_CONTROL_VISUAL_STYLE_EX: 15790320 is 0xF0F0F0 and
// 11184810 is 0xAAAAAA.
constexpr COLORREF kDisabledFill = RGB(0xF0, 0xF0, 0xF0);
constexpr COLORREF kDisabledBorder = RGB(0xAA, 0xAA, 0xAA);

// Cuts each character down to one char, which keeps ASCII only. That is enough for the control
// names and short texts it puts into test messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)); }
// The buffer starts zeroed, so a failed GetClassNameW yields an empty string and the class
// comparison fails instead of reading garbage.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Answers in place of a message box. It returns at once, so no modal loop stops a test, and the
// count tells how often a box was asked for. SetUp puts it back to zero.
std::atomic<int> g_boxes{0};
int WINAPI CountBox(HWND, LPCWSTR, LPCWSTR, UINT) {
    ++g_boxes;
    return IDOK;
}
// Counts the beeps of the mask filter. Only the masked edit test installs it, through SetBeep,
// once the control exists.
std::atomic<int> g_beeps{0};
BOOL WINAPI CountBeep(UINT) {
    ++g_beeps;
    return TRUE;
}

// Answers CheckTargetPath as the installer's handler does.
class PathChecker : public EventSubscriber {
public:
    // The return value is the answer to the event: the path in Arg1 goes to the handler's own
    // check, so the path edit gets a real verdict and not a canned one.
    bool OnEvent(const Event& event) override { return WiCallBackHandler::CheckTargetPath(event.Arg1); }
    std::wstring GetName() const override { return L"PathChecker"; }

protected:
    // The list ends with 0 and is static, because the caller gets a bare pointer that must stay
    // valid after the return.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::CheckTargetPath, 0};
        return ids;
    }
};

// A test first calls AddEdits, which writes the rows, and then OpenEdits, which builds the windows
// from them. Properties that the first load should see are set between the two through package_;
// after OpenEdits the tests go through package_->Db().
class StyledEditTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // The DLL registers the RichEdit20W window class. The static handle loads it in the first
        // SetUp and keeps it for the whole process, so the class stays available from test to
        // test.
        static LibraryHandle richEdit(LoadSystemLibrary(L"RICHED20.DLL"));
        ASSERT_TRUE(richEdit.IsValid());
        // Runs at both ends of a test because the tests do not share one TW_CONTROL_VISUAL_STYLE:
        // most set four colours, the last one only three.
        ControlFactory::ForgetVisualStyleSwitch();
        g_boxes = 0;
        g_beeps = 0;
        // Starts from a copy of the current seams and replaces only the message box, so the other
        // entries keep their values.
        InstallerUiSeams seams = GetInstallerUiSeams();
        seams.messageBox = &CountBox;
        seams_ = std::make_unique<ScopedInstallerUiSeams>(seams);
    }
    void TearDown() override {
        // Also runs when the checker was never subscribed, as in the mapped text test, which does
        // not go through OpenEdits. The checker and the session both work with dispatcher_, so
        // they go before the base class tears down.
        checker_.Unsubscribe(&dispatcher_);
        session_.reset();
        PackageControlsTest::TearDown();
        // The mapped text test loads mappings from its own package. A null database here ends
        // every test the same way, before the next one opens another package.
        LoadEventMappings(nullptr);
        ControlFactory::ForgetVisualStyleSwitch();
        seams_.reset();
    }

    // The dialog "Styled" and its edits; style: TW_CONTROL_VISUAL_STYLE.
    void AddEdits(const wchar_t* style = L"3355443;4473924;6710886;9868950") {
        // The order is fill, hover fill, border, hover border. An ASSERT that fails in this helper
        // leaves only the helper, not the test that called it.
        ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", style));
        ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE_EX", L"15790320;11184810;8421504"));
        ASSERT_TRUE(package_->SetProperty(L"SECRET", L"abc"));
        // The controls name this style by the prefix {\Light} in their text. Its 8 points and
        // white colour come back in the character format checks, as 160 twips and RGB(255, 255,
        // 255).
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                     {L"Light", L"Tahoma", 8, 0xFFFFFF, 0}));
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) "
                                      L"LOCALIZABLE PRIMARY KEY `Key`)"));
        // These two texts are the title and message that the integer edit's balloon must show.
        ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {L"NumberValidationTipTitle", L"Numbers only"}));
        ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {L"NumberValidationTipMsg", L"Type digits."}));
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) "
                                      L"LOCALIZABLE PRIMARY KEY `Error`)"));
        ASSERT_TRUE(package_->Insert(L"Error", {L"Error", L"Message"}, {4181, L"Invalid input"}));
        ASSERT_TRUE(package_->Insert(L"Error", {L"Error", L"Message"}, {4182, L"Only a digit fits here."}));
        ASSERT_TRUE(InsertDialog(*package_, L"Styled", 370, 230, L"Name"));
        // Attributes are the Windows Installer control bits: 0x1 visible, 0x2 enabled, 0x10
        // integer, 0x10000 multi-line, 0x200000 password. So 0x200001 on Secret is a visible,
        // disabled password edit. In the text column {20} limits Name to 20 characters, and
        // <###-##> gives Mask its template.
        const struct {
            const wchar_t* name;
            const wchar_t* type;
            int x, y, width, height, attributes;
            const wchar_t* property;
            const wchar_t* text;
        } rows[] = {
            {L"Name", L"Edit", 10, 10, 170, 30, 0x3, L"NAME", L"{\\Light}{20}"},
            {L"Shown", L"Text", 190, 18, 170, 14, 0x3, L"NAME", L"Hello [NAME]"},
            {L"Count", L"Edit", 10, 50, 80, 18, 0x13, L"COUNT", L"{\\Light}"},
            {L"Secret", L"Edit", 100, 50, 80, 18, 0x200001, L"SECRET", L"{\\Light}"},
            {L"Upper", L"Edit", 190, 50, 80, 18, 0x3, L"UPPER", L"{\\Light}"},
            {L"Notes", L"Edit", 10, 80, 170, 60, 0x10003, L"NOTES", L"{\\Light}"},
            {L"Mask", L"MaskedEdit", 190, 80, 80, 18, 0x3, L"MASK", L"<###-##>"},
            {L"Folder", L"PathEdit", 190, 110, 170, 18, 0x3, L"FOLDER", nullptr},
        };
        const size_t count = sizeof(rows) / sizeof(rows[0]);
        for (size_t i = 0; i < count; ++i) {
            const auto& row = rows[i];
            // The last argument names the next control, and the modulo closes the ring: with eight
            // rows, row 7 takes (7 + 1) % 8 = 0 and points back to Name. The count comes from the
            // array, so an added row joins the ring by itself.
            ASSERT_TRUE(InsertControl(*package_, L"Styled", row.name, row.type, row.x, row.y, row.width, row.height,
                                      row.attributes, row.property, row.text, rows[(i + 1) % count].name));
        }
        // Data on Name is the placeholder text. On Upper, 0x11 is what gives the window
        // ES_READONLY and ES_UPPERCASE, since its other attributes equal those of Name.
        AddControlEx(L"Name", 0, L"Your name");
        AddControlEx(L"Upper", 0x11, nullptr);
        AddControlEx(L"Notes", 0x200, nullptr);
    }
    void AddControlEx(const wchar_t* control, int exAttributes, const wchar_t* data) {
        // A missing Data is stored as a database null, not as an empty string.
        ASSERT_TRUE(package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                     {L"Styled", control, L"Edit", UiValue::MakeNull(), exAttributes,
                                      data ? UiValue(data) : UiValue::MakeNull()}));
    }
    // The order matters. The session needs the database that OpenPackage provides, and the checker
    // must be listening before DdxLoad, because loading Folder's property can ask for a path
    // check. The closing pump lets messages posted during the build run before a test looks at the
    // windows.
    void OpenEdits() {
        OpenPackage(L"Styled");
        session_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
        checker_.Subscribe(&dispatcher_);
        BuildAll(L"");
        for (auto& control : controls_)
            control->DdxLoad();
        PumpMessagesFor(50);
    }
    // A missing control is recorded as a failure with its name before null is returned, so the log
    // tells which row was not built.
    NativeControl* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return control.get();
        }
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
    // The cast doubles as a check of the factory: it gives null when the row became some other
    // kind of control, and also when Find returned null.
    StyledEditControl* Styled(const wchar_t* name) { return dynamic_cast<StyledEditControl*>(Find(name)); }
    // A pixel of the whole window (frame included) as its surface holds it:
    // the screen lags behind until the thread next waits for messages.
    static COLORREF FramePixel(HWND window, int x, int y) {
        // The origin of a window DC is the corner of the whole window, border included. With the
        // one-pixel border, client pixel (x, y) is therefore read at (x + 1, y + 1), which is why
        // many probes add one.
        HDC dc = GetWindowDC(window);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    }
    static void Paint(HWND window) {
        // RDW_UPDATENOW paints before the call returns, so a following FramePixel sees the result.
        // RDW_FRAME is needed because the border lies outside the client area and would otherwise
        // not be redrawn.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    }
    void Shot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }
    // Keys are virtual key codes pressed without Shift, so 'X' types a small x. Each key gets its
    // own pump, since posted input is handled only when messages are served. A second call carries
    // on at the caret, as the masked edit test does.
    void Type(HWND edit, std::initializer_list<WORD> keys) {
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        SetFocus(edit);
        for (WORD key : keys) {
            ASSERT_TRUE(UiDriver::PressKey(key));
            PumpMessagesFor(30);
        }
    }

    std::unique_ptr<SessionStandIn> session_;
    PathChecker checker_;
    std::unique_ptr<ScopedInstallerUiSeams> seams_;
};

}  // namespace

TEST_F(StyledEditTest, RowsBecomeRichEditsWithThePlainEditStyles) {
    // The border probes need the resting colours: no cursor over an edit.
    SetCursorPos(0, 0);
    AddEdits();
    // The rich edit shows its vertical scroll bar (and keeps WS_VSCROLL) only
    // while the text needs it.
    std::wstring notes;
    // Set before OpenEdits, so the twenty lines arrive with the first load and overflow the box.
    for (int line = 1; line <= 20; ++line)
        notes += L"note " + std::to_wstring(line) + L"\r";
    ASSERT_TRUE(package_->SetProperty(L"NOTES", notes));
    OpenEdits();
    // 0x46030080 is WS_CHILD, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_GROUP, WS_TABSTOP and
    // ES_AUTOHSCROLL, the base that every row shares. Each row adds only what its attributes ask
    // for.
    const struct {
        const wchar_t* name;
        DWORD style;
        bool integer;
    } rows[] = {
        {L"Name", 0x46030080, false},
        {L"Count", 0x46030080, true},
        {L"Secret", 0x46030080 | ES_PASSWORD | WS_DISABLED, false},
        {L"Upper", 0x46030080 | ES_READONLY | ES_UPPERCASE, false},
        {L"Notes", 0x46030080 | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, false},
        {L"Mask", 0x46030080, false},
        {L"Folder", 0x46030080, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        StyledEditControl* edit = Styled(row.name);
        ASSERT_NE(nullptr, edit);
        HWND window = edit->GetWindow();
        EXPECT_EQ(L"RichEdit20W", ClassOf(window));
        // WS_VISIBLE is masked out, so the comparison covers the remaining style bits whether or
        // not the window is shown.
        EXPECT_EQ(row.style, StyleOf(window) & ~static_cast<DWORD>(WS_VISIBLE));
        EXPECT_EQ(0, GetWindowLongW(window, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        EXPECT_EQ(row.integer, edit->GetIntegerFlag());
        EXPECT_TRUE(edit->HasCustomColors());
        EXPECT_TRUE(edit->UsesTextStyleColor());
        // The one-pixel border in the third colour (the disabled one in its own).
        Paint(window);
        RECT bounds = {};
        GetWindowRect(window, &bounds);
        RECT client = {};
        GetClientRect(window, &client);
        const COLORREF border = (row.style & WS_DISABLED) ? kDisabledBorder : kBorder;
        EXPECT_EQ(border, FramePixel(window, 0, (bounds.bottom - bounds.top) / 2));
        EXPECT_NE(border, FramePixel(window, 1, (bounds.bottom - bounds.top) / 2));  // one pixel wide
        EXPECT_EQ(border, FramePixel(window, (bounds.right - bounds.left) / 2, bounds.bottom - bounds.top - 1));
        const bool scrollBar = (row.style & WS_VSCROLL) != 0;
        // The client area is the window less one border pixel on each side, and less the scroll
        // bar where there is one. A window 100 pixels wide has a client width of 98, or 81 with a
        // 17-pixel bar.
        EXPECT_EQ(bounds.right - bounds.left - 2 - (scrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0), client.right);
        EXPECT_EQ(bounds.bottom - bounds.top - 2, client.bottom);
    }
    EXPECT_NE(nullptr, dynamic_cast<StyledMaskedEditControl*>(Find(L"Mask")));
    EXPECT_NE(nullptr, dynamic_cast<PathEditControlOnRichEdit*>(Find(L"Folder")));
    EXPECT_EQ(20, SendMessageW(Find(L"Name")->GetWindow(), EM_GETLIMITTEXT, 0, 0));

    // The style's font and colour as default character format; a single line
    // gets an exact line spacing, a multi-line edit keeps its own.
    CHARFORMAT2W format = {};
    // A rich edit tells the version of the structure by cbSize, so it must be set before the
    // message is sent.
    format.cbSize = sizeof(format);
    SendMessageW(Find(L"Name")->GetWindow(), EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    EXPECT_STREQ(L"Tahoma", format.szFaceName);
    EXPECT_EQ(RGB(255, 255, 255), format.crTextColor);
    // With CFE_AUTOCOLOR set the edit would ignore crTextColor and draw in the system colour, so
    // the colour check above means something only if this bit is clear.
    EXPECT_EQ(0u, format.dwEffects & (CFE_AUTOCOLOR | CFE_BOLD | CFE_ITALIC));
    // Rich edit heights are in twips, twenty to a point: 8 * 20 = 160.
    EXPECT_EQ(160, format.yHeight);  // 8 points
    for (const auto& pair : {std::make_pair(L"Name", true), std::make_pair(L"Notes", false)}) {
        PARAFORMAT2 paragraph = {};
        paragraph.cbSize = sizeof(paragraph);
        SendMessageW(Find(pair.first)->GetWindow(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph));
        // Rule 4 means an exact line spacing given in twips. It is expected for Name and must be
        // absent for Notes.
        EXPECT_EQ(pair.second, paragraph.bLineSpacingRule == 4) << Narrow(pair.first);
    }
    Shot(L"styled-edits");
}

TEST_F(StyledEditTest, ThePlaceholderShowsWhileEmptyAndUnfocused) {
    AddEdits();
    OpenEdits();
    auto* name = Styled(L"Name");
    ASSERT_NE(nullptr, name);
    ASSERT_NE(nullptr, name->GetPlaceholder());
    EXPECT_EQ(L"Your name", name->GetPlaceholder()->GetText());
    EXPECT_EQ(kBorder, name->GetPlaceholder()->GetTextColour());
    HWND window = name->GetWindow();
    RECT client = {};
    GetClientRect(window, &client);
    // Moves the focus away from Name, since the placeholder is tested in an edit that is both
    // empty and unfocused.
    SetFocus(Find(L"Count")->GetWindow());
    Paint(window);
    // Right of the text, inside the one-pixel border.
    const int x = client.right - 4;
    const int y = client.bottom / 2;
    // The placeholder has a background of its own, slightly darker than kFill (0x2E against 0x33).
    // This is how the probe tells it from the edit's normal background.
    EXPECT_EQ(RGB(0x2E, 0x2E, 0x2E), FramePixel(window, x + 1, y + 1));
    Shot(L"styled-edit-placeholder");
    // Focused: the rich edit's own background and the hover border.
    SetFocus(window);
    Paint(window);
    EXPECT_EQ(kFill, FramePixel(window, x + 1, y + 1));
    // Focus alone brings the hover border, while the fill stays at its resting colour.
    EXPECT_EQ(kBorderHover, FramePixel(window, 0, y));
    // Other edits have no Data: no placeholder text.
    EXPECT_EQ(L"", Styled(L"Count")->GetPlaceholder()->GetText());
}

TEST_F(StyledEditTest, TypingSavesEveryKeyAndTheTextFollowsWithoutACaretJump) {
    AddEdits();
    OpenEdits();
    HWND name = Find(L"Name")->GetWindow();
    HWND shown = Find(L"Shown")->GetWindow();
    // The rows build on each other: each value is the whole text after that key, so their order
    // cannot change.
    const struct {
        WORD key;
        const wchar_t* value;
    } keys[] = {{'A', L"a"}, {'B', L"ab"}, {'C', L"abc"}, {VK_BACK, L"ab"}};
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(name);
    for (const auto& key : keys) {
        SCOPED_TRACE(Narrow(key.value));
        ASSERT_TRUE(UiDriver::PressKey(key.key));
        // Keys are posted input: served by a full message pump.
        EXPECT_TRUE(control_test::PumpUntil([&] { return package_->Db()->GetProperty(L"NAME") == key.value; }, 2000));
        // Read without another wait: once the property has the new value, the dependent text must
        // already show it.
        EXPECT_EQ(std::wstring(L"Hello ") + key.value, WindowText(shown));
        CHARRANGE caret = {};
        SendMessageW(name, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
        // The caret must stand behind the last character with nothing selected. If saving wrote
        // the text back carelessly, the caret would fall to 0 and the next letter would land in
        // front.
        EXPECT_EQ(static_cast<LONG>(wcslen(key.value)), caret.cpMin);
        EXPECT_EQ(caret.cpMin, caret.cpMax);
    }
    // One save for each of the four keys; more are allowed.
    EXPECT_GE(session_->Count(EventIds::SetPropertyVerbatim), 4u);

    // The typed text in the style's colour (white), one line in a box three
    // lines tall. Wine difference: its rich edit draws the text at the top of
    // the exactly spaced line, not at its bottom, so the line sits high
    // (measured); on Windows it is in the middle.
    SetFocus(Find(L"Count")->GetWindow());
    Paint(name);
    RECT client = {};
    GetClientRect(name, &client);
    // The start values are reversed so that the first bright pixel sets both. If none is found,
    // top stays above bottom and the ASSERT_LT below stops the test.
    int top = client.bottom;
    int bottom = 0;
    int white = 0;
    // Starts at 1 and includes client.bottom because these are window coordinates, shifted by the
    // border. That keeps the border itself out of the scan.
    for (int py = 1; py <= client.bottom; ++py) {
        for (int px = 1; px <= 20; ++px) {
            const COLORREF pixel = FramePixel(name, px, py);
            // The limit lies well above the fill (0x33), so smoothed edges count towards the
            // height of the text. Only pure white pixels count as proof of the colour.
            if (GetRValue(pixel) > 0x90) {
                top = std::min(top, py);
                bottom = std::max(bottom, py);
                white += pixel == RGB(255, 255, 255);
            }
        }
    }
    EXPECT_GT(white, 0);
    ASSERT_LT(top, bottom);
    const int middle = (top + bottom) / 2;
    // For a client height of 45, the middle of the text must be below 15 under Wine and between 19
    // and 25 on Windows.
    if (RunningUnderWine())
        EXPECT_LT(middle, client.bottom / 3);
    else
        EXPECT_NEAR(client.bottom / 2, middle, 3);
    Shot(L"styled-edit-typed");
}

TEST_F(StyledEditTest, AnIntegerEditKeepsItsDigitsAndShowsTheNumberBalloon) {
    AddEdits();
    OpenEdits();
    auto* count = Styled(L"Count");
    ASSERT_NE(nullptr, count);
    HWND window = count->GetWindow();
    Type(window, {'4', '2'});
    EXPECT_EQ(L"42", WindowText(window));
    EXPECT_TRUE(host_.balloonTips.empty());
    // The refused letter must leave the text, the saved property and the caret as they were, and
    // raise exactly one balloon.
    Type(window, {'X'});
    EXPECT_EQ(L"42", WindowText(window));
    EXPECT_EQ(L"42", package_->Db()->GetProperty(L"COUNT"));
    ASSERT_EQ(1u, host_.balloonTips.size());
    EXPECT_EQ(count, host_.balloonTips[0].control);
    EXPECT_EQ(L"Numbers only", host_.balloonTips[0].title);
    EXPECT_EQ(L"Type digits.", host_.balloonTips[0].text);
    EXPECT_EQ(3, host_.balloonTips[0].icon);
    CHARRANGE caret = {};
    SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    EXPECT_EQ(2, caret.cpMin);
    EXPECT_EQ(2, caret.cpMax);
    // Text set from elsewhere is checked too, digits kept in order.
    SetWindowTextW(window, L"1a2b3");
    EXPECT_EQ(L"123", WindowText(window));
    EXPECT_EQ(2u, host_.balloonTips.size());
}

TEST_F(StyledEditTest, TheMouseFadesTheBackgroundAndTheBorderAndLeavingTurnsTheFadeAround) {
    AddEdits();
    OpenEdits();
    auto* edit = Styled(L"Upper");
    ASSERT_NE(nullptr, edit);
    HWND window = edit->GetWindow();
    // A text keeps the edit out of its empty state, and a single letter stays clear of the probe
    // near the right edge.
    SetWindowTextW(window, L"X");
    RECT client = {};
    GetClientRect(window, &client);
    const int x = client.right - 3;
    const int y = client.bottom / 2;
    const FrameAnimation& fade = edit->GetFadeAnimation();
    // The timer's id is the address of the animation object. Sending WM_TIMER with that id
    // advances the fade one frame per message, and since nothing pumps messages in between, the
    // real timer cannot add frames of its own.
    const UINT_PTR timer = reinterpret_cast<UINT_PTR>(&fade);
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i)
            SendMessageW(window, WM_TIMER, timer, 0);
    };
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    EXPECT_TRUE(edit->IsMouseOver());
    EXPECT_TRUE(fade.IsRunning());
    EXPECT_EQ(1, fade.GetDirection());
    tick(6);
    EXPECT_EQ(6, fade.GetCurrentFrame());
    Paint(window);
    // Frame 6 of 12 is half-way. The expected colour comes from the control's own blend function,
    // so rounding cannot cause a difference.
    const COLORREF half = GenericRichEditControl::BlendColor(kFill, kFillHover, 6, 12);
    EXPECT_EQ(half, FramePixel(window, x + 1, y + 1));
    EXPECT_EQ(GenericRichEditControl::BlendColor(kBorder, kBorderHover, 6, 12), FramePixel(window, 0, y));
    // Leaving half-way runs back from frame 6.
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(edit->IsMouseOver());
    EXPECT_EQ(-1, fade.GetDirection());
    EXPECT_EQ(6, fade.GetCurrentFrame());
    // Two ticks backwards: 6 - 2 = 4.
    tick(2);
    EXPECT_EQ(4, fade.GetCurrentFrame());
    // Back in: forward again from where it is, to the end on the real timer.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    EXPECT_EQ(4, fade.GetCurrentFrame());
    // From frame 4 there are eight frames left to 12, where the animation stops by itself. Pumping
    // lets the real timer drive them.
    EXPECT_TRUE(control_test::PumpUntil([&] { return !fade.IsRunning(); }, 3000));
    EXPECT_EQ(12, fade.GetCurrentFrame());
    Paint(window);
    EXPECT_EQ(kFillHover, FramePixel(window, x + 1, y + 1));
    EXPECT_EQ(kBorderHover, FramePixel(window, 0, y));
    Shot(L"styled-edit-hover");
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(control_test::PumpUntil([&] { return !fade.IsRunning(); }, 3000));
    EXPECT_EQ(0, fade.GetCurrentFrame());
    Paint(window);
    EXPECT_EQ(kFill, FramePixel(window, x + 1, y + 1));
    EXPECT_EQ(kBorder, FramePixel(window, 0, y));
}

TEST_F(StyledEditTest, ADisabledPasswordEditPaintsMaskCharactersInTheDisabledColours) {
    AddEdits();
    OpenEdits();
    auto* secret = Styled(L"Secret");
    ASSERT_NE(nullptr, secret);
    HWND window = secret->GetWindow();
    // The window still holds the real text; the mask exists only in the painting.
    EXPECT_EQ(L"abc", WindowText(window));
    ASSERT_NE(nullptr, secret->GetDisabledFont());
    Paint(window);
    RECT client = {};
    GetClientRect(window, &client);
    // In window coordinates this is the last client pixel at the bottom right, just inside the
    // border and away from the text.
    EXPECT_EQ(kDisabledFill, FramePixel(window, client.right, client.bottom));
    // Three mask characters (the text "abc" would be wider), smoothed grey
    // on the disabled fill.
    int left = client.right;
    int right = 0;
    for (int px = 1; px <= client.right; ++px) {
        for (int py = 1; py <= client.bottom; ++py) {
            const COLORREF pixel = FramePixel(window, px, py);
            // Pixels from 0xE0 up are left out as faint smoothing, so the measured edges are those
            // of the visible strokes.
            if (pixel != kDisabledFill && GetRValue(pixel) < 0xE0) {
                left = std::min(left, px);
                right = std::max(right, px);
            }
        }
    }
    ASSERT_LT(left, right);
    SIZE stars = {};
    SIZE letters = {};
    {
        HDC dc = GetDC(window);
        // Text is measured with the font selected in the DC, so the disabled font goes in first.
        // The old one goes back before the DC is released.
        HGDIOBJ old = SelectObject(dc, secret->GetDisabledFont());
        GetTextExtentPoint32W(dc, L"***", 3, &stars);
        GetTextExtentPoint32W(dc, L"abc", 3, &letters);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
    }
    // Guards the next check: if both strings were equally wide, the width could not tell mask
    // characters from letters.
    ASSERT_NE(stars.cx, letters.cx);
    // Both edge columns belong to the text, hence the + 1: columns 4 to 18 are 15 pixels. The
    // tolerance covers the blank space beside the outer characters.
    EXPECT_NEAR(stars.cx, right - left + 1, 2);
    Shot(L"styled-edit-disabled-password");
}

TEST_F(StyledEditTest, AMappedTextIsShownScrolledToTheEndAndSaved) {
    AddEdits();
    ASSERT_TRUE(package_->Execute(L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) "
                                  L"NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY "
                                  L"`Dialog_`, `Control_`, `Event`)"));
    ASSERT_TRUE(package_->Insert(L"EventMapping", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                                 {L"Styled", L"Notes", L"ActionData", L"Text"}));
    OpenPackage(L"Styled");
    // The reason this test does not use OpenEdits: the mappings have to be loaded after the
    // package is open and before the controls are built.
    LoadEventMappings(package_->Db());
    session_ = std::make_unique<SessionStandIn>(&dispatcher_, package_->Db());
    BuildAll(L"");
    HWND notes = Find(L"Notes")->GetWindow();
    std::wstring text;
    for (int line = 1; line <= 30; ++line)
        text += L"line " + std::to_wstring(line) + (line < 30 ? L"\r" : L"");
    std::atomic<bool> done(false);
    // The windows belong to the test thread, so messages sent to them from the publisher are
    // answered only while this thread pumps. Joining first could leave both threads waiting for
    // each other; done is set once Publish has returned.
    std::thread publisher([&] {
        dispatcher_.Publish(Event(EventIds::ActionData, text));
        done = true;
    });
    EXPECT_TRUE(control_test::PumpUntil([&] { return done.load(); }));
    publisher.join();
    EXPECT_GT(SendMessageW(notes, EM_GETFIRSTVISIBLELINE, 0, 0), 20);
    const std::wstring saved = package_->Db()->GetProperty(L"NOTES");
    // Compared with the window's text and not with the published one, so the form in which the
    // edit returns its line ends does not matter.
    EXPECT_EQ(WindowText(notes), saved);
    EXPECT_NE(std::wstring::npos, saved.find(L"line 30"));
    Shot(L"styled-edit-mapped-text");
}

TEST_F(StyledEditTest, TheStyledMaskedEditCompletesLiteralsAndRefusesWrongCharacters) {
    AddEdits();
    OpenEdits();
    auto* mask = dynamic_cast<StyledMaskedEditControl*>(Find(L"Mask"));
    ASSERT_NE(nullptr, mask);
    // The angle brackets of the row's text only mark the template and are not part of it.
    EXPECT_EQ(L"###-##", mask->GetMaskFilter().GetTemplate());
    mask->GetMaskFilter().SetBeep(&CountBeep);
    HWND window = mask->GetWindow();
    Type(window, {'1', '2', '3'});
    // The third digit completes the group, and the filter adds the literal by itself.
    EXPECT_EQ(L"123-", WindowText(window));
    // Typing the literal that is already there is accepted silently: no second dash and no beep.
    Type(window, {VK_OEM_MINUS});
    EXPECT_EQ(L"123-", WindowText(window));
    EXPECT_EQ(0, g_beeps.load());
    Type(window, {'A'});
    EXPECT_EQ(L"123-", WindowText(window));
    EXPECT_TRUE(mask->GetBalloonTip().IsShown());
    EXPECT_EQ(1, g_beeps.load());
    Shot(L"styled-masked-edit-balloon");
    // Only two places are left, so 4 and 5 fill them and 6 is refused with the second beep.
    Type(window, {'4', '5', '6'});
    EXPECT_EQ(L"123-45", WindowText(window));
    EXPECT_EQ(2, g_beeps.load());
    EXPECT_EQ(L"123-45", package_->Db()->GetProperty(L"MASK"));
    // Dropping the subscriptions must also take down the balloon still on screen.
    mask->UnsubscribeEvents();
    EXPECT_FALSE(mask->GetBalloonTip().IsShown());
}

TEST_F(StyledEditTest, TheRichPathEditShowsOnlyPathsTheCheckAccepts) {
    AddEdits();
    // The folder does not exist, but its drive does, and that is enough for the check to accept it
    // without a box.
    ASSERT_TRUE(package_->SetProperty(L"FOLDER", L"C:\\windows\\no such folder"));
    OpenEdits();
    auto* folder = dynamic_cast<PathEditControlOnRichEdit*>(Find(L"Folder"));
    ASSERT_NE(nullptr, folder);
    HWND window = folder->GetWindow();
    EXPECT_EQ(L"C:\\windows\\no such folder", WindowText(window));
    EXPECT_EQ(0, g_boxes.load());
    // A missing drive: the box, and the text stays.
    ASSERT_TRUE(package_->Db()->SetProperty(L"FOLDER", L"Q:\\missing"));
    // The result is true here although the path was refused, so it does not tell whether the new
    // text was shown.
    EXPECT_TRUE(folder->UpdateFromProperty());
    EXPECT_EQ(1, g_boxes.load());
    EXPECT_EQ(L"C:\\windows\\no such folder", WindowText(window));
    // Typing saves without asking again.
    Type(window, {VK_END, 'X'});
    EXPECT_EQ(L"C:\\windows\\no such folderx", package_->Db()->GetProperty(L"FOLDER"));
    EXPECT_EQ(1, g_boxes.load());
    // Accepted while focused: shown and all selected.
    ASSERT_TRUE(package_->Db()->SetProperty(L"FOLDER", L"C:\\windows"));
    EXPECT_TRUE(folder->UpdateFromProperty());
    EXPECT_EQ(L"C:\\windows", WindowText(window));
    CHARRANGE selection = {};
    SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    EXPECT_EQ(0, selection.cpMin);
    // The rich edit's whole selection takes its final paragraph mark too.
    EXPECT_GE(selection.cpMax, 10);
    wchar_t selected[32] = {};
    SendMessageW(window, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected));
    EXPECT_EQ(0, wcsncmp(L"C:\\windows", selected, 10));
    EXPECT_EQ(1, g_boxes.load());
    Shot(L"styled-path-edit");
}

TEST_F(StyledEditTest, WithoutFourColoursTheRichEditKeepsTheSystemLook) {
    // Three colours are one short of a full style. The row still becomes a styled rich edit
    // control, but without custom colours, placeholder, border or fade.
    AddEdits(L"1;2;3");
    OpenEdits();
    auto* name = Styled(L"Name");
    ASSERT_NE(nullptr, name);
    EXPECT_FALSE(name->HasCustomColors());
    EXPECT_EQ(nullptr, name->GetPlaceholder());
    HWND window = name->GetWindow();
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    RECT client = {};
    GetClientRect(window, &client);
    // Equal widths mean there is no area outside the client, so the probe at x = 0 below reads a
    // client pixel, not a border.
    EXPECT_EQ(bounds.right - bounds.left, client.right);  // no frame of its own
    Paint(window);
    EXPECT_NE(kBorder, FramePixel(window, 0, client.bottom / 2));
    // The same message starts the fade in an edit with custom colours; here it must do nothing.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_FALSE(name->GetFadeAnimation().IsRunning());
    Shot(L"styled-edits-system-look");
}
