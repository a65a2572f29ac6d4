// Edit controls built from real packages through the factory: the styles
// their attributes give, typing that reaches the property (and a text that
// shows it) key by key, the "{n}" limit, mapped texts scrolled to their
// end, and the placeholder of an empty edit.
#include "stubs/setup/controls/EditControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::WindowText;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class EditTest : public PackageControlsTest {
protected:
    void TearDown() override {
        session_.reset();
        PackageControlsTest::TearDown();
        // The mappings are not held by the fixture, so they are dealt with after every test,
        // including those that loaded none.
        LoadEventMappings(nullptr);
    }
    // These attributes are a separate set from the Attributes column of the Control row; a test
    // may give a control both.
    bool AddControlEx(const wchar_t* dialog, const wchar_t* control, int exAttributes, const wchar_t* data) {
        return package_->Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                                {dialog, control, L"Edit", UiValue::MakeNull(), exAttributes, data});
    }
    void AddTextMapping(const wchar_t* dialog, const wchar_t* control) {
        // This creates the table as well as the row, so it can run once per package. A further
        // mapping needs an insert of its own, as the log test does for its second edit.
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` "
                                      L"CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT "
                                      L"NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)"));
        ASSERT_TRUE(package_->Insert(L"EventMapping", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                                     {dialog, control, L"ActionText", L"Text"}));
    }
    // The session's part: 5048 sets the property and announces the change.
    void StartSession() { session_ = std::make_unique<control_test::SessionStandIn>(&dispatcher_, package_->Db()); }
    NativeControl* Find(const wchar_t* name) {
        for (auto& control : controls_) {
            if (control->GetRecord() && control->GetRecord()->GetName() == name)
                return control.get();
        }
        // The failure is recorded but does not end the test, and the caller gets null.
        ADD_FAILURE() << "no control " << Narrow(name);
        return nullptr;
    }
    // Publishes on a thread of its own, as the installer does, while this
    // thread serves what the control sends its window.
    void PublishElsewhere(const Event& event) {
        std::atomic<bool> done(false);
        std::thread publisher([&] {
            dispatcher_.Publish(event);
            done = true;
        });
        // Joining at once could hang: a message sent from the publisher to a window of this thread
        // is served only while this thread handles messages. The flag is set after Publish has
        // returned, so the join that follows is short.
        EXPECT_TRUE(control_test::PumpUntil([&] { return done.load(); }));
        publisher.join();
    }
    // TwDdxLoad for the dialog: every control takes its property's value.
    void LoadValues() { dispatcher_.Publish(Event(EventIds::TwDdxLoad, control_test::WindowValue(dialog_))); }
    void SaveShot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(100);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }
    static DWORD Selection(HWND edit, DWORD* end = nullptr) {
        DWORD start = 0;
        DWORD stop = 0;
        // The positions are taken through the pointers because the message's return value has only
        // 16 bits for each of them.
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&stop));
        if (end)
            *end = stop;
        return start;
    }

    std::unique_ptr<control_test::SessionStandIn> session_;
};

}  // namespace

// Two rows show the edges of the rule. Black goes up by five to (5, 5, 5) instead of down, and a
// channel below five wraps round: 3 - 5 = -2, which is 254 modulo 256.
TEST(EditControlRules, ThePlaceholderBackgroundIsTheWindowColourFiveShadesOff) {
    const struct {
        COLORREF window;
        COLORREF expected;
    } rows[] = {
        {RGB(255, 255, 255), RGB(250, 250, 250)},
        {RGB(0, 0, 0), RGB(5, 5, 5)},
        {RGB(3, 5, 200), RGB(254, 0, 195)},  // modulo 256
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window);
        EXPECT_EQ(row.expected, EditControl::PlaceholderBackground(row.window));
    }
}

TEST_F(EditTest, AttributesGiveTheEditStylesInTheirOrder) {
    // Each row is best read against Plain. Leaving out attribute 0x2 adds WS_DISABLED. The
    // extended value 0x308 gives a multi-line edit both scroll bars and takes away the 0x80 style
    // bit, while 0x200 gives the vertical bar alone and keeps that bit. OneLine has the same 0x308
    // and comes out exactly like Plain.
    const struct {
        const wchar_t* name;
        int attributes;
        int exAttributes;  // -1: no TW_ControlEx row
        DWORD style;       // without WS_VISIBLE
        bool scrollsToEnd;
    } rows[] = {
        {L"Plain", 0x3, -1, 0x46030080, false},
        {L"Password", 0x200003, -1, 0x46030080 | ES_PASSWORD, false},
        {L"Multi", 0x10003, -1, 0x46030080 | 0x1044, false},
        {L"Integer", 0x13, -1, 0x46030080 | ES_NUMBER, false},
        {L"Upper", 0x3, 0x30, 0x46030080 | ES_UPPERCASE, false},
        {L"Lower", 0x3, 0x20, 0x46030080 | ES_LOWERCASE, false},
        {L"Right", 0x3, 0xC0, 0x46030080 | ES_RIGHT, false},
        {L"Centre", 0x3, 0x80, 0x46030080 | ES_CENTER, false},
        {L"Scrolled", 0x10003, 0x308, 0x46030000 | 0x1044 | WS_HSCROLL | WS_VSCROLL, true},
        {L"Vertical", 0x10003, 0x200, 0x46030080 | 0x1044 | WS_VSCROLL, true},
        {L"OneLine", 0x3, 0x308, 0x46030080, false},  // scroll bars only for multi-line
        {L"ReadOnly", 0x3, 0x1, 0x46030080 | ES_READONLY, false},
        {L"Disabled", 0x1, -1, 0x46030080 | WS_DISABLED, false},
    };
    const size_t count = sizeof(rows) / sizeof(rows[0]);
    // The height grows with the table: 13 rows give 20 + 22 * 13 = 306 units, and the last edit
    // starts at 10 + 22 * 12 = 274. A new row therefore needs no change here.
    ASSERT_TRUE(InsertDialog(*package_, L"Edits", 320, 20 + 22 * static_cast<int>(count), L"Plain"));
    for (size_t i = 0; i < count; ++i) {
        // The last control has no successor, which ends the chain; BuildAll closes the ring over
        // the built controls by itself.
        const wchar_t* next = i + 1 < count ? rows[i + 1].name : nullptr;
        const bool multi = (rows[i].attributes & 0x10000) != 0;
        ASSERT_TRUE(InsertControl(*package_, L"Edits", rows[i].name, L"Edit", 10, 10 + 22 * static_cast<int>(i), 200,
                                  multi ? 20 : 18, rows[i].attributes, rows[i].name, nullptr, next));
        if (rows[i].exAttributes >= 0) {
            ASSERT_TRUE(AddControlEx(L"Edits", rows[i].name, rows[i].exAttributes, nullptr));
        }
        // Each edit's property carries the control's own name, so each one gets a different text
        // and a mix-up between them would show.
        ASSERT_TRUE(package_->SetProperty(rows[i].name, std::wstring(L"value of ") + rows[i].name));
    }
    OpenPackage(L"Edits");
    BuildAll(L"");
    // The controls subscribe to events while they are built, so the values can be announced only
    // after BuildAll.
    LoadValues();
    ASSERT_EQ(count, controls_.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.name));
        // The cast also proves that the factory chose the edit class for this record, not just
        // some control with a window.
        auto* edit = dynamic_cast<EditControl*>(Find(row.name));
        ASSERT_NE(nullptr, edit);
        const WindowInfo info = WindowTree::Describe(edit->GetWindow());
        EXPECT_EQ(L"Edit", info.className);
        // Build shows the controls marked Visible, so WS_VISIBLE is masked out and the table can
        // list the creation styles alone.
        EXPECT_EQ(row.style, info.style & ~static_cast<DWORD>(WS_VISIBLE)) << std::hex << info.style;
        EXPECT_EQ(static_cast<DWORD>(WS_EX_CLIENTEDGE), info.exStyle & ~static_cast<DWORD>(WS_EX_NOPARENTNOTIFY));
        EXPECT_EQ(0, info.id);
        EXPECT_EQ(dialog_.GetHwnd(), info.parent);
        EXPECT_EQ(row.scrollsToEnd, edit->ScrollsToEnd());
        // The property's value is the text (the letter-case edits convert it).
        EXPECT_EQ(0, lstrcmpiW((std::wstring(L"value of ") + row.name).c_str(), WindowText(edit->GetWindow()).c_str()));
    }
    SaveShot(L"edit-styles");
}

TEST_F(EditTest, TypingReachesThePropertyAndItsTextKeyByKeyWithoutMovingTheCaret) {
    ASSERT_TRUE(InsertDialog(*package_, L"Typing", 300, 110, L"Name"));
    ASSERT_TRUE(InsertControl(*package_, L"Typing", L"Name", L"Edit", 10, 10, 200, 18, 0x3, L"P", nullptr, L"Echo"));
    // This text displays [P], the property that the first edit writes, so it follows the typing
    // only if the change makes the whole trip through the property.
    ASSERT_TRUE(InsertControl(*package_, L"Typing", L"Echo", L"Text", 10, 35, 200, 15, 0x3, L"P", L"[P]",
                              L"Limited"));
    // The same Text column serves both edits: "{5}" sets a limit of five characters, while the
    // plain words of the next one must leave a limit above five.
    ASSERT_TRUE(InsertControl(*package_, L"Typing", L"Limited", L"Edit", 10, 55, 200, 18, 0x3, L"L", L"{5}",
                              L"Free"));
    ASSERT_TRUE(InsertControl(*package_, L"Typing", L"Free", L"Edit", 10, 80, 200, 18, 0x3, L"F", L"no limit",
                              L"Name"));
    OpenPackage(L"Typing");
    StartSession();
    BuildAll(L"");
    HWND name = Find(L"Name")->GetWindow();
    HWND echo = Find(L"Echo")->GetWindow();
    ASSERT_TRUE(name && echo);
    EXPECT_EQ(L"", WindowText(echo));
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(name);
    // The keys go to whichever window has the focus, so the first press has to wait until the edit
    // really has it.
    ASSERT_TRUE(control_test::PumpUntil([&] { return GetFocus() == name; }));

    // The left arrow moves the caret into the middle of "ac", so B gives "abc" with the caret at
    // 2, and Backspace gives "ac" with the caret at 1. Typing only at the end would make a
    // rewritten text harder to notice. Four of the five keys change the text, which is the count
    // expected after the loop.
    const struct {
        WORD key;
        const wchar_t* text;
        DWORD caret;
    } steps[] = {
        {'A', L"a", 1}, {'C', L"ac", 2}, {VK_LEFT, L"ac", 1}, {'B', L"abc", 2}, {VK_BACK, L"ac", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Narrow(step.text));
        ASSERT_TRUE(UiDriver::PressKey(step.key));
        // The echo is the last link from key to property to text, so once it matches, the edit and
        // the property can be checked without waiting again.
        EXPECT_TRUE(control_test::PumpUntil([&] { return WindowText(echo) == step.text; }, 3000));
        EXPECT_EQ(step.text, WindowText(name));
        EXPECT_EQ(step.text, package_->Db()->GetProperty(L"P"));
        // The change that comes back from the property does not reset the text.
        EXPECT_EQ(step.caret, Selection(name));
    }
    // One 5048 per changing key, the text as it was typed (not formatted).
    EXPECT_EQ(4u, session_->Count(EventIds::SetPropertyVerbatim));

    HWND limited = Find(L"Limited")->GetWindow();
    EXPECT_EQ(5, SendMessageW(limited, EM_GETLIMITTEXT, 0, 0));
    EXPECT_LT(5, SendMessageW(Find(L"Free")->GetWindow(), EM_GETLIMITTEXT, 0, 0));
    SetFocus(limited);
    ASSERT_TRUE(control_test::PumpUntil([&] { return GetFocus() == limited; }));
    // Seven digits are pressed against a limit of five, so 6 and 7 must be refused.
    for (WORD key : std::initializer_list<WORD>{'1', '2', '3', '4', '5', '6', '7'})
        ASSERT_TRUE(UiDriver::PressKey(key));
    EXPECT_TRUE(control_test::PumpUntil([&] { return package_->Db()->GetProperty(L"L") == L"12345"; }, 3000));
    // The property already reads "12345" after the fifth key. The extra time lets the last two
    // keys arrive, so that the check below would notice them.
    PumpMessagesFor(100);
    EXPECT_EQ(L"12345", WindowText(limited));
    SaveShot(L"edit-typing");
}

TEST_F(EditTest, AMappedTextIsShownScrolledToItsEndAndSaved) {
    ASSERT_TRUE(InsertDialog(*package_, L"Log", 300, 130, L"Log"));
    ASSERT_TRUE(InsertControl(*package_, L"Log", L"Log", L"Edit", 10, 10, 200, 50, 0x10003, L"LOG", nullptr,
                              L"Still"));
    ASSERT_TRUE(InsertControl(*package_, L"Log", L"Still", L"Edit", 10, 70, 200, 50, 0x10003, L"STILL", nullptr,
                              L"Log"));
    // Only the first edit gets the extended attribute. The second has the same size, styles in its
    // Control row and mapping, and shows what happens without it.
    ASSERT_TRUE(AddControlEx(L"Log", L"Log", 0x200, nullptr));
    AddTextMapping(L"Log", L"Log");
    ASSERT_TRUE(package_->Execute(L"INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`) "
                                  L"VALUES ('Log', 'Still', 'ActionText', 'Text')"));
    OpenPackage(L"Log");
    // The mappings come from the opened package and are loaded before BuildAll, so they are in
    // place when the controls subscribe.
    LoadEventMappings(package_->Db());
    StartSession();
    BuildAll(L"");
    auto* log = dynamic_cast<EditControl*>(Find(L"Log"));
    auto* still = dynamic_cast<EditControl*>(Find(L"Still"));
    ASSERT_TRUE(log && still);
    ASSERT_TRUE(log->ScrollsToEnd());
    EXPECT_FALSE(still->ScrollsToEnd());

    std::wstring text;
    for (int line = 1; line <= 30; ++line)
        text += L"line " + std::to_wstring(line) + (line < 30 ? L"\r\n" : L"");
    PublishElsewhere(Event(EventIds::ActionText, text));
    for (EditControl* edit : {log, still}) {
        HWND window = edit->GetWindow();
        SCOPED_TRACE(Narrow(edit->GetRecord()->GetName()));
        EXPECT_EQ(text, WindowText(window));
        // A mapped text is not only displayed: it must also end up in the edit's own property, as
        // if it had been typed.
        EXPECT_EQ(text, package_->Db()->GetProperty(edit->GetRecord()->GetProperty()));
        DWORD end = 0;
        const DWORD start = Selection(window, &end);
        const LRESULT firstLine = SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0);
        if (edit == log) {
            // Start and end both equal to the length mean that the caret stands behind the last
            // character and nothing is selected.
            EXPECT_EQ(text.size(), start);
            EXPECT_EQ(text.size(), end);
            EXPECT_LT(20, firstLine);  // the last lines are in view
        } else {
            // Line numbers count from 0, so the edit without the attribute still shows the start
            // of the text.
            EXPECT_EQ(0, firstLine);
        }
    }
    SaveShot(L"edit-mapped-log");
}

TEST_F(EditTest, ThePlaceholderShowsOnlyWhileTheEditIsEnabledEmptyAndUnfocused) {
    ASSERT_TRUE(InsertDialog(*package_, L"Hints", 300, 110, L"Hint"));
    ASSERT_TRUE(package_->SetProperty(L"DefaultUIFont", L"Body"));
    ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                 {L"Body", L"Tahoma", 8, 0, 0}));
    ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                 {L"Hinted", L"Tahoma", 9, 0x0000A0, 0}));
    // The text holds a style name and nothing else. It sets the edit's font and colour, and the
    // placeholder takes both over.
    ASSERT_TRUE(InsertControl(*package_, L"Hints", L"Hint", L"Edit", 10, 10, 200, 18, 0x3, L"H1", L"{\\Hinted}",
                              L"Filled"));
    ASSERT_TRUE(InsertControl(*package_, L"Hints", L"Filled", L"Edit", 10, 35, 200, 18, 0x3, L"H2", nullptr,
                              L"Off"));
    ASSERT_TRUE(InsertControl(*package_, L"Hints", L"Off", L"Edit", 10, 60, 200, 18, 0x1, L"H3", nullptr,
                              L"Other"));
    ASSERT_TRUE(InsertControl(*package_, L"Hints", L"Other", L"PushButton", 10, 85, 56, 17, 0x3, nullptr, L"Other",
                              L"Hint"));
    // All three edits get the same placeholder, so whether it shows depends only on their state:
    // Hint is empty and enabled, Filled has a value, and Off lacks attribute 0x2 and starts
    // disabled.
    for (const wchar_t* name : {L"Hint", L"Filled", L"Off"})
        ASSERT_TRUE(AddControlEx(L"Hints", name, 0, L"Type your name"));
    ASSERT_TRUE(package_->SetProperty(L"H2", L"Ann"));
    OpenPackage(L"Hints");
    BuildAll(L"");
    LoadValues();
    auto* hint = dynamic_cast<EditControl*>(Find(L"Hint"));
    ASSERT_NE(nullptr, hint);
    ASSERT_NE(nullptr, hint->GetPlaceholder());
    EXPECT_EQ(L"Type your name", hint->GetPlaceholder()->GetText());
    // The style's font made italic, in the style's colour.
    LOGFONTW italic = {};
    LOGFONTW style = {};
    ASSERT_TRUE(GetObjectW(hint->GetPlaceholder()->GetFont(), sizeof(italic), &italic));
    ASSERT_TRUE(GetObjectW(hint->GetFont(), sizeof(style), &style));
    // Height and face must match the edit's own font, so the slant is the difference that is
    // wanted between the two.
    EXPECT_TRUE(italic.lfItalic);
    EXPECT_FALSE(style.lfItalic);
    EXPECT_EQ(style.lfHeight, italic.lfHeight);
    EXPECT_STREQ(style.lfFaceName, italic.lfFaceName);
    EXPECT_EQ(hint->GetTextColor(), hint->GetPlaceholder()->GetTextColour());
    // The Color column keeps red in the lowest byte, as a COLORREF does, so 0x0000A0 is a dark red
    // and not a blue.
    EXPECT_EQ(RGB(0xA0, 0, 0), hint->GetTextColor());

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // The focus is parked on the button so that none of the edits has it when the first pixels are
    // read.
    SetFocus(Find(L"Other")->GetWindow());
    SaveShot(L"edit-placeholder");
    // Worked out from the current system colour, so the test does not depend on a white window
    // background.
    const COLORREF shaded = EditControl::PlaceholderBackground(GetSysColor(COLOR_WINDOW));
    // One pixel near the corner, away from the middle of the line, tells the shaded background
    // from the plain one. UpdateWindow carries out a pending repaint first, or an old picture
    // could be read.
    const auto corner = [](HWND window) {
        UpdateWindow(window);
        return WindowPixel(window, 2, 2);
    };
    EXPECT_EQ(shaded, corner(hint->GetWindow()));
    EXPECT_NE(shaded, corner(Find(L"Filled")->GetWindow()));
    EXPECT_NE(shaded, corner(Find(L"Off")->GetWindow()));

    SetFocus(hint->GetWindow());
    PumpMessagesFor(100);
    EXPECT_NE(shaded, corner(hint->GetWindow()));
    SaveShot(L"edit-placeholder-focused");
    // Taking the focus away again must bring the shading back, which shows that it follows the
    // focus and is not lost for good after the first visit.
    SetFocus(Find(L"Other")->GetWindow());
    PumpMessagesFor(100);
    EXPECT_EQ(shaded, corner(hint->GetWindow()));
    // Enabled, the empty edit shows it too.
    Find(L"Off")->Enable(true);
    PumpMessagesFor(100);
    // Off is still empty and without the focus, so being enabled is the one condition that has
    // changed since it was last checked.
    EXPECT_EQ(shaded, corner(Find(L"Off")->GetWindow()));
}
