// The TabHost built through the factory on a test dialog over a real
// session: its pages from its SpawnDialog rows, the page controls below the
// strip shown only on their page, the copied default-button rows, the keys,
// the pre-change refusal and the page-switch thread.
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/MakeInitPageValue.h"
#include "stubs/setup/controls/TabControl.h"
#include "stubs/setup/controls/TabPageReader.h"
#include "stubs/setup/eventsystem/ControlConditionMap.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <map>

using namespace controls_test;
using control_test::PumpUntil;

namespace {

// Widening goes the other way here: each wchar_t is cut to a char, so the result is only faithful
// for ASCII. The names, conditions and property values in these tests are ASCII, and a failed
// comparison then prints readable text.
std::string N(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A blank condition, spaces included, becomes the page test alone. Other text is put in brackets
// first, because AND binds tighter than OR in an installer condition: "A OR B AND TABP = ..."
// would hold on every page as soon as A is true.
TEST(TabHostRulesTest, CopiedRowConditionsKeepTheirOwnMeaning) {
    struct Case {
        const wchar_t* condition;
        const wchar_t* copied;
    } const cases[] = {
        {L"", L"TABP = \"PgA\""},
        {L"  ", L"TABP = \"PgA\""},
        {L"X", L"(X) AND TABP = \"PgA\""},
        {L"A OR B", L"(A OR B) AND TABP = \"PgA\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(c.copied), N(TabControl::CopiedRowCondition(c.condition, L"TABP", L"PgA"))) << N(c.condition);
    // False as the last argument asks for the opposite test, which holds on the pages other than
    // PgA.
    EXPECT_EQ("TABP <> \"PgA\"", N(TabControl::PageTest(L"TABP", L"PgA", false)));
    // The same value is written out in the fixture's ARRIVEB row, so a change of the prefix has to
    // be made there as well.
    EXPECT_EQ("Init_PgB", N(MakeInitPageValue(L"PgB")));
}

// Ampersands are taken in pairs from the left. In "&&&x" the first two are a literal ampersand and
// the third marks x, while in "&&&" the third has nothing after it and gives 0. Letters come back
// in upper case, as virtual key codes need: "Bo&nus" gives 'N'.
TEST(TabHostRulesTest, AltKeysOnlyForALetterOrDigitAfterASingleAmpersand) {
    struct Case {
        const wchar_t* title;
        WORD key;
    } const cases[] = {
        {L"&General", 'G'}, {L"Bo&nus", 'N'},  {L"&7 days", '7'}, {L"Plain", 0},   {L"End&", 0},
        {L"A&&B", 0},       {L"A&&B &c", 'C'}, {L"&&", 0},        {L"&.dot", 0},   {L"&&&x", 'X'},
        {L"&&&", 0},        {L"& space", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.key, TabControl::AcceleratorKeyOf(c.title)) << N(c.title);
}

// Parsing stops at the first character that is not a digit, so "4 5" is 4 and text without a
// number is 0. Larger values keep their low 16 bits: 65537 is 0x10001 and becomes 1, and -1
// becomes 0xFFFF.
TEST(TabHostRulesTest, OrderingIsReadAsALeadingIntegerCutTo16Bits) {
    struct Case {
        const wchar_t* text;
        uint16_t value;
    } const cases[] = {
        {L"7", 7}, {L"  12", 12}, {L"+3x", 3}, {L"-1", 0xFFFF}, {L"", 0}, {L"abc", 0}, {L"65537", 1}, {L"4 5", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, TabPageReader::ParseOrdering(c.text)) << N(c.text);
}

// The session's part of SetProperty: the value formatted, set, and
// TwPropertyChanged for it.
class FormattingSession : public EventSubscriber {
public:
    // Both pointers are borrowed, and the destructor still uses the dispatcher, so it has to
    // outlive this object.
    FormattingSession(EventDispatcher* dispatcher, MsiDbSupport* db) : dispatcher_(dispatcher), db_(db) {
        Subscribe(dispatcher);
    }
    ~FormattingSession() override { Unsubscribe(dispatcher_); }
    // The text is formatted before the property is set, so a value may refer to its own old
    // content: "[LEFTA]a" turns "" into "a" and then "aa", which lets the tests count passes. The
    // change is published after the set, so a subscriber that reads the property finds the new
    // value.
    bool OnEvent(const Event& event) override {
        db_->SetProperty(event.Arg1, db_->FormatText(event.Arg2));
        dispatcher_->Publish(Event(EventIds::TwPropertyChanged, event.Arg1));
        return true;
    }
    std::wstring GetName() const override { return L"FormattingSession"; }

protected:
    // The list ends at the 0 entry. It is static because the caller gets a pointer to it after the
    // method has returned.
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::SetProperty, 0};
        return ids;
    }

private:
    EventDispatcher* dispatcher_;
    MsiDbSupport* db_;
};

// Ordering is not part of the primary key, so two rows that differ in nothing but their ordering
// cannot both be inserted.
const wchar_t kControlEventTable[] =
    L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) "
    L"NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, "
    L"`Control_`, `Event`, `Argument`, `Condition`)";

// The parameter is the tab host's Attributes value, so the whole suite runs once with the dialog's
// background and once with the tab's own.
class TabHostTest : public PackageControlsTest, public testing::WithParamInterface<int> {
protected:
    // The order matters. The table and its rows go in before the package is opened, and the
    // property session subscribes before the control is built, so a SetProperty event published
    // during the build already finds its handler.
    void SetUp() override {
        PackageControlsTest::SetUp();
        // The map is one instance shared by the whole process, so entries of an earlier test would
        // otherwise still be there. TearDown clears it again for the next suite.
        ControlConditionMap::Instance().Clear();
        UiTestPackage& p = *package_;
        ASSERT_TRUE(p.Execute(kControlEventTable));
        ASSERT_TRUE(InsertDialog(p, L"HostDlg", 340, 200, L"TH"));
        ASSERT_TRUE(InsertControl(p, L"HostDlg", L"TH", L"TabHost", 10, 10, 320, 170, GetParam(), L"TABP", L""));
        ASSERT_TRUE(AddPage(L"PgA", L"&General", L"TextA", L"OkA"));
        ASSERT_TRUE(InsertControl(p, L"PgA", L"TextA", L"Text", 10, 10, 200, 15, 3, nullptr, L"Page A text",
                                  L"HiddenA"));
        // Attributes 2 lacks the visible bit 0x1. The control belongs to page A but must stay
        // hidden even while that page is current.
        ASSERT_TRUE(InsertControl(p, L"PgA", L"HiddenA", L"Text", 10, 40, 200, 15, 2, nullptr, L"Never shown",
                                  L"OkA"));
        ASSERT_TRUE(InsertControl(p, L"PgA", L"OkA", L"PushButton", 200, 100, 60, 17, 3, nullptr, L"OK", L"TextA"));
        ASSERT_TRUE(AddPage(L"PgB", L"&Bonus", L"TextB", L""));
        ASSERT_TRUE(InsertControl(p, L"PgB", L"TextB", L"Text", 10, 25, 200, 15, 3, nullptr, L"Page B text"));
        ASSERT_TRUE(AddEvent(L"HostDlg", L"TH", L"SpawnDialog", L"PgA", L"TwTabPage", 1));
        ASSERT_TRUE(AddEvent(L"HostDlg", L"TH", L"SpawnDialog", L"PgB", L"TwTabPage", 2));
        // The condition holds while TABP has the arrival value of page B, and the appended x
        // counts how often that happens.
        ASSERT_TRUE(AddEvent(L"HostDlg", L"TH", L"[ARRIVEB]", L"[ARRIVEB]x", L"TABP = \"Init_PgB\"", 3));
        // Refuses a page change until a test sets ALLOW. It is the package's last row for the tab
        // host, with ordering 4, so the copied rows are expected from 5 on.
        ASSERT_TRUE(AddEvent(L"HostDlg", L"TH", L"[TwStopPageChange]", L"1",
                             L"TwTabPagePreChange = \"1\" AND NOT ALLOW", 4));
        // Appends: the pre-change pass and the pass for the page left each add one "a".
        ASSERT_TRUE(AddEvent(L"PgA", L"OkA", L"[LEFTA]", L"[LEFTA]a", L"", 1));
        // EndDialog must not be copied to the tab host: a page change would close the dialog.
        ASSERT_TRUE(AddEvent(L"PgA", L"OkA", L"EndDialog", L"Return", L"1", 2));
        // With ALWAYS set to 1 the OR is true on any page, so this row shows whether the copied
        // condition is really held to page A.
        ASSERT_TRUE(AddEvent(L"PgA", L"OkA", L"[ORA]", L"1", L"ALWAYS OR NOPE", 3));
        ASSERT_TRUE(p.SetProperty(L"ALWAYS", L"1"));
        OpenPackage(L"HostDlg");
        properties_ = std::make_unique<FormattingSession>(&dispatcher_, package_->Db());
        tab_ = dynamic_cast<TabControl*>(BuildWithChildren(L"TH"));
        ASSERT_NE(nullptr, tab_);
    }
    // Events are cut off before anything is destroyed, in reverse order of creation. Page-switch
    // threads then get up to 5 seconds to end, before the base class takes down what the fixture
    // set up. The pointer is moved away because one test leaves it on a tab.
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            (*it)->UnsubscribeEvents();
        properties_.reset();
        EventPublisher::JoinRunningThreads(5000);
        PackageControlsTest::TearDown();
        ControlConditionMap::Instance().Clear();
    }

    // An empty defaultButton means that the page has no rows to copy to the tab host, as for PgB.
    bool AddPage(const wchar_t* name, const wchar_t* title, const wchar_t* first, const wchar_t* defaultButton) {
        return package_->Insert(L"Dialog",
                                {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes",
                                 L"Title", L"Control_First", L"Control_Default"},
                                {name, 50, 50, 300, 150, 3, title, first, defaultButton});
    }
    bool AddEvent(const wchar_t* dialog, const wchar_t* control, const wchar_t* event, const wchar_t* argument,
                  const wchar_t* condition, int ordering) {
        return package_->Insert(L"ControlEvent",
                                {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                {dialog, control, event, argument, condition, ordering});
    }

    // The control and, as the dialog builds them, its children with theirs.
    NativeControl* BuildWithChildren(const std::wstring& name) {
        NativeControl* control = Build(name);
        if (!control)
            return nullptr;
        // The children must exist before the tab host is sent to the bottom. Otherwise a page
        // control could end up below the tab window, which covers the same area.
        BuildChildren(control);
        // As the dialog orders them: the tab host below its page controls.
        control->SendToBottom();
        if (control->IsBackgroundSource())
            host_.AddBackgroundWindow(control);
        return control;
    }
    // controls_ owns the children; the dialog, the parent and the name map keep plain pointers.
    // The record is set before Create, which needs it for the window, and events are subscribed
    // last, when the control is complete. A record for which the factory makes nothing is skipped.
    void BuildChildren(NativeControl* parent) {
        std::vector<ControlRecord*> records;
        parent->GetChildRecords(records);
        for (ControlRecord* record : records) {
            std::unique_ptr<NativeControl> child = ControlFactory::CreateControl(record, &host_, parent);
            if (!child)
                continue;
            NativeControl* raw = child.get();
            controls_.push_back(std::move(child));
            dialog_.controls.push_back(raw);
            raw->SetRecord(record);
            raw->Create();
            raw->Init();
            parent->AddChild(raw);
            // A control is shown if its record has the visible bit and the control itself does not
            // ask to stay hidden, as one on a page that is not current does.
            if ((record->GetAttributes() & 0x1) && !raw->StaysHidden())
                raw->Show(true);
            raw->SubscribeEvents();
            children_[record->GetName()] = raw;
        }
    }

    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    // Asks the tab window instead of the TabControl object, so the tests compare with the tab the
    // user sees. The index starts at 0.
    int Current() { return static_cast<int>(SendMessageW(tab_->GetTabWindow(), TCM_GETCURSEL, 0, 0)); }
    // An unknown name adds a null entry to the map and counts as not shown. IsWindowVisible also
    // needs the parent windows to be visible, so the dialog has to be on screen.
    bool Shown(const wchar_t* name) {
        NativeControl* child = children_[name];
        return child && child->GetWindow() && IsWindowVisible(child->GetWindow());
    }
    // "TextA TextB" for the page controls showing now.
    std::string Showing() {
        // The fixed order of the names keeps the text the same whatever order the controls were
        // made in.
        std::string text;
        for (const wchar_t* name : {L"TextA", L"HiddenA", L"OkA", L"TextB"})
            if (Shown(name))
                text += (text.empty() ? "" : " ") + N(name);
        return text;
    }
    // The message starts the switch, but its end comes later and needs messages to be pumped. A
    // refused command leaves IsChanging false, so the wait ends at once.
    void Command(WORD command) {
        SendMessageW(tab_->GetTabWindow(), kMsgAcceleratorCommand, command, 0);
        ASSERT_TRUE(PumpUntil([&] { return !tab_->IsChanging(); }));
    }
    void Shot(const wchar_t* name) {
        RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpMessagesFor(200);
        EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(name)));
    }
    // "Event|Condition|Ordering" of the tab host's rows above the package's own.
    std::vector<std::string> CopiedRows() {
        struct Collect : TableRowVisitor {
            std::vector<std::string> rows;
            bool OnRow(const std::vector<std::wstring>& v) override {
                // The package's own rows have orderings 1 to 4, so a higher one marks a copied
                // row. The values arrive in the order of kColumns, which puts Ordering at index 3.
                if (_wtoi(v[3].c_str()) > 4)
                    rows.push_back(N(v[0] + L"|" + v[1] + L"|" + v[2] + L"|" + v[3]));
                return true;
            }
        } collect;
        static const wchar_t* const kColumns[] = {L"Event", L"Argument", L"Condition", L"Ordering", nullptr};
        static const wchar_t* const kOrder[] = {L"Ordering", nullptr};
        package_->Db()->ReadTable(L"ControlEvent", kColumns, kOrder, L"`Dialog_` = ? AND `Control_` = ?", &collect,
                                  QueryParameters{L"HostDlg", L"TH"});
        return collect.rows;
    }

    std::unique_ptr<FormattingSession> properties_;
    TabControl* tab_ = nullptr;
    std::map<std::wstring, NativeControl*> children_;
};

TEST_P(TabHostTest, PagesComeFromTheSpawnRowsAndOnlyTheFirstPageShows) {
    ASSERT_EQ((std::vector<std::wstring>{L"PgA", L"PgB"}), tab_->GetPageNames());
    EXPECT_EQ((std::vector<std::wstring>{L"&General", L"&Bonus"}), tab_->GetPageTitles());
    EXPECT_EQ(2, SendMessageW(tab_->GetTabWindow(), TCM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(0, Current());
    EXPECT_EQ("PgA", N(Property(L"TABP")));
    // The spawn rows are conditioned on TwTabPage, so it must not stay set once the pages have
    // been read.
    EXPECT_EQ("", N(Property(L"TwTabPage")));
    EXPECT_EQ("TextA OkA", Showing());

    // Below the strip and one pixel right of the tab window's edge.
    RECT item = {};
    SendMessageW(tab_->GetTabWindow(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    RECT text = {};
    GetWindowRect(children_[L"TextA"]->GetWindow(), &text);
    MapWindowPoints(nullptr, tab_->GetTabWindow(), reinterpret_cast<POINT*>(&text), 2);
    // The strip's height is in pixels and is turned back into installer units, 12 for 16 pixels,
    // before the sum is scaled. A tab ending at 23 gives (23 + 1) * 12 / 16 = 18 units, so the
    // text starts at 28 units.
    RECT expected = {10 + 1, 10 + (item.bottom + 1) * 12 / 16, 0, 0};
    ScaleInstallerRect(expected, 16);
    EXPECT_EQ(expected.left, text.left);
    EXPECT_EQ(expected.top, text.top);

    // Ctrl+Tab, Ctrl+Shift+Tab and Alt+G, Alt+B, all for the tab window.
    std::vector<std::string> keys;
    // fVirt adds up the accelerator flags: 1 for a virtual key, 4 for Shift, 8 for Ctrl and 16 for
    // Alt. Ctrl+Shift+Tab is therefore 13 with key 9, and Alt+G is 17 with key 71.
    for (const auto& a : host_.accelerators)
        keys.push_back(std::to_string(a.fVirt) + ":" + std::to_string(a.key) + "=" + std::to_string(a.commandId) +
                       (a.window == tab_->GetTabWindow() ? "" : " elsewhere"));
    EXPECT_EQ((std::vector<std::string>{"9:9=10001", "13:9=10002", "17:71=10003", "17:66=10004"}), keys);

    // The default button's rows but EndDialog, each held to page A without
    // changing its own meaning.
    EXPECT_EQ((std::vector<std::string>{"[LEFTA]|[LEFTA]a|TABP = \"PgA\"|5",
                                        "[ORA]|1|(ALWAYS OR NOPE) AND TABP = \"PgA\"|6"}),
              CopiedRows());
    Shot(GetParam() & TabControl::kAttributeOwnBackground ? L"tabhost-own-background" : L"tabhost-page-a");
}

// Leaving page A appends two letters to LEFTA, one before the change and one after it, and
// arriving on page B appends one x. From A to B, back to A and to B again that makes "aaaa" and
// "xx".
TEST_P(TabHostTest, CtrlTabAndAltLetterSwitchPagesRunningTheLeftPagesRows) {
    ASSERT_TRUE(package_->Db()->SetProperty(L"ALLOW", L"1"));
    Command(TabControl::kCommandNext);
    EXPECT_EQ(1, Current());
    EXPECT_EQ("PgB", N(Property(L"TABP")));
    EXPECT_EQ("TextB", Showing());
    EXPECT_EQ("x", N(Property(L"ARRIVEB")));
    EXPECT_EQ("aa", N(Property(L"LEFTA")));
    EXPECT_EQ("1", N(Property(L"ORA")));
    if (!(GetParam() & TabControl::kAttributeOwnBackground))
        Shot(L"tabhost-page-b");

    Command(TabControl::kCommandNext);
    EXPECT_EQ(0, Current()) << "wraps to the first page";
    EXPECT_EQ("TextA OkA", Showing());
    EXPECT_EQ("aa", N(Property(L"LEFTA"))) << "page A's rows hold only on page A";

    Command(static_cast<WORD>(TabControl::kCommandFirstPage + 1));
    EXPECT_EQ(1, Current());
    EXPECT_EQ("xx", N(Property(L"ARRIVEB"))) << "once per arrival";
    EXPECT_EQ("aaaa", N(Property(L"LEFTA")));

    Command(TabControl::kCommandPrevious);
    EXPECT_EQ(0, Current());
    // There are two pages, so index 2 is out of range and the command must leave the current page
    // alone.
    Command(static_cast<WORD>(TabControl::kCommandFirstPage + 2));
    EXPECT_EQ(0, Current()) << "no third page";
}

// The refused change leaves TwStopPageChange at 1 but clears TwTabPagePreChange. The second
// attempt succeeds, so a stop left over from an earlier attempt must not block a later one.
TEST_P(TabHostTest, APreChangeRowThatStopsTheChangeKeepsTheTabUntilAllowed) {
    Command(TabControl::kCommandNext);
    EXPECT_EQ(0, Current());
    EXPECT_EQ("PgA", N(Property(L"TABP")));
    EXPECT_EQ("1", N(Property(L"TwStopPageChange")));
    EXPECT_EQ("", N(Property(L"TwTabPagePreChange")));
    EXPECT_FALSE(tab_->IsChanging());

    ASSERT_TRUE(package_->Db()->SetProperty(L"ALLOW", L"1"));
    Command(TabControl::kCommandNext);
    EXPECT_EQ(1, Current());
    EXPECT_EQ("", N(Property(L"TwStopPageChange")));
}

TEST_P(TabHostTest, AClickOnATabSwitchesAndNothingElseWhileTheSwitchWaitsForTheDialog) {
    ASSERT_TRUE(package_->Db()->SetProperty(L"ALLOW", L"1"));
    // A control-event run of the dialog is going on until the event is set.
    ScopedHandle publishing = OpenPublishingEvent(L"HostDlg");
    ASSERT_TRUE(publishing);
    // An event that is not set stands for a run still under way, which holds the switch between
    // its pre-change pass and the rest.
    ResetEvent(publishing.Get());

    RECT item = {};
    SendMessageW(tab_->GetTabWindow(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    // ClickAt takes screen coordinates, while the tab's rectangle is relative to the tab window.
    MapWindowPoints(tab_->GetTabWindow(), nullptr, reinterpret_cast<POINT*>(&item), 2);
    ASSERT_TRUE(UiDriver::ClickAt(POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}));
    ASSERT_TRUE(PumpUntil([&] { return Current() == 1; }));
    EXPECT_TRUE(tab_->IsChanging());
    EXPECT_EQ("a", N(Property(L"LEFTA"))) << "only the pre-change pass so far";

    // Sent directly, because Command would wait for the end of a switch that cannot end before the
    // event is set.
    SendMessageW(tab_->GetTabWindow(), kMsgAcceleratorCommand, TabControl::kCommandNext, 0);
    EXPECT_EQ(1, Current()) << "refused while the switch is under way";

    SetEvent(publishing.Get());
    ASSERT_TRUE(PumpUntil([&] { return !tab_->IsChanging(); }));
    EXPECT_EQ("aa", N(Property(L"LEFTA")));
    Command(TabControl::kCommandNext);
    EXPECT_EQ(0, Current());
}

// Ending the switch must not depend on the event: IsChanging is false right after the call, with
// no messages pumped, and the second pass over page A's rows does not run.
TEST_P(TabHostTest, UnsubscribingEndsASwitchThatStillWaits) {
    ASSERT_TRUE(package_->Db()->SetProperty(L"ALLOW", L"1"));
    ScopedHandle publishing = OpenPublishingEvent(L"HostDlg");
    ASSERT_TRUE(publishing);
    ResetEvent(publishing.Get());
    SendMessageW(tab_->GetTabWindow(), kMsgAcceleratorCommand, TabControl::kCommandNext, 0);
    EXPECT_TRUE(tab_->IsChanging());

    tab_->UnsubscribeEvents();
    EXPECT_FALSE(tab_->IsChanging());
    EXPECT_EQ("a", N(Property(L"LEFTA"))) << "the left page's rows are dropped";
    // The event is set again so that nothing else waits for a run that does not exist.
    SetEvent(publishing.Get());
}

// The dialog paints a transparent page control with the tab host's picture
// from the brush cache: it must be what the tab shows around the control,
// the page body (the tab's own or, with 0x10000, the dialog's), not a
// button-face stand-in.
TEST_P(TabHostTest, ThePagesBackgroundPictureIsWhatTheTabShows) {
    HWND tab = tab_->GetTabWindow();
    HWND text = children_[L"TextA"]->GetWindow();
    ASSERT_NE(nullptr, text);
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    RECT area = {};
    GetWindowRect(text, &area);
    MapWindowPoints(nullptr, tab, reinterpret_cast<POINT*>(&area), 2);
    // Free body just below the text, at its right end.
    const COLORREF body = WindowPixel(tab, area.right - 2, area.bottom + 3);

    // A cache of the test's own, holding just the tab window, so the brush can come from no other
    // background.
    BackgroundBrushCache cache;
    cache.Add(tab);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    uint32_t* bits = nullptr;
    HBITMAP bitmap = MakeDibSection(width, height, &bits);
    ASSERT_NE(nullptr, bitmap);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT fill = {0, 0, width, height};
    FillRect(memory, &fill, cache.GetBrush(memory, text));
    // GDI may still have the fill queued, and the pixels are read straight from memory.
    GdiFlush();
    const uint32_t picture = bits[(height / 2) * width + width - 2] & 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    // COLORREF keeps red in the low byte and the bitmap keeps blue there, so the channels are
    // swapped before comparing.
    EXPECT_EQ((GetRValue(body) << 16) | (GetGValue(body) << 8) | GetBValue(body), picture)
        << std::hex << "body " << body << ", button face " << GetSysColor(COLOR_BTNFACE);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, TabHostTest, testing::Values(3, 3 | TabControl::kAttributeOwnBackground));

}  // namespace
