// Combo boxes built from real packages through the factory: their styles and
// item order, the item's Value (not its text) reaching the edit box and the
// property when the user chooses, typing with a limit, values no item has,
// a choice while the dialog publishes, a reload on a publisher thread, and
// the themed look (chevron, border, fill, hover fade) against screen pixels.
#include "stubs/setup/controls/ComboBoxControl.h"
#include "platform/ui/WindowMessages.h"
#include "stubs/setup/controls/ComboBoxPainter.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::WindowText;
using control_test::WindowValue;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

COMBOBOXINFO InfoOf(HWND combo) {
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(combo, &info);
    return info;
}

std::vector<std::wstring> ItemTexts(HWND combo) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

POINT ScreenPoint(HWND window, int x, int y) {
    POINT point = {x, y};
    ClientToScreen(window, &point);
    return point;
}

POINT Centre(HWND window, const RECT& client) {
    return ScreenPoint(window, (client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

// The screen pixel at a window-relative point (the combo has no frame: the
// window and client origins agree).
COLORREF PixelOf(HWND window, int x, int y) { return UiDriver::PixelAt(ScreenPoint(window, x, y)); }

// Counts the reflected CBN_SELCHANGE that reach a combo, as a second subclass.
class SelChangeCounter : public WindowBase {
public:
    bool ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
        if (message == OCM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE)
            ++count;
        return false;
    }
    int count = 0;
};

class ComboBoxTest : public PackageControlsTest {
protected:
    void SetUp() override {
        PackageControlsTest::SetUp();
        // Away from where the combos will be: a cursor left there hovers them.
        UiDriver::MoveTo(POINT{1200, 1000});
    }
    void TearDown() override {
        session_.reset();
        EventPublisher::JoinRunningThreads(5000);
        PackageControlsTest::TearDown();
        ControlFactory::ForgetVisualStyleSwitch();
    }

    // The dialog "Combos" with the rows (1, "b", "Bee"), (2, "a", "Ay
    // [ProductName]"), (3, "c", "") of the property P.
    void AddItems() {
        ASSERT_TRUE(InsertItem(L"P", 1, L"b", L"Bee"));
        ASSERT_TRUE(InsertItem(L"P", 2, L"a", L"Ay [ProductName]"));
        ASSERT_TRUE(InsertItem(L"P", 3, L"c", L""));
    }
    bool InsertItem(const wchar_t* property, int order, const wchar_t* value, const wchar_t* text) {
        return package_->Insert(L"ComboBox", {L"Property", L"Order", L"Value", L"Text"}, {property, order, value, text});
    }
    void AddControlEventTable() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
    }
    // Opens the package with a session stand-in that sets properties.
    void Open() {
        OpenPackage(L"Combos");
        session_ = std::make_unique<control_test::SessionStandIn>(&dispatcher_, package_->Db());
    }
    ComboBoxControl* BuildCombo(const wchar_t* name) {
        return static_cast<ComboBoxControl*>(Build(name));
    }
    // Publishes on a thread of its own, as a publisher or the installer
    // thread does, while this thread serves the messages sent to its windows.
    void PublishElsewhere(const Event& event) {
        std::atomic<bool> done(false);
        std::thread publisher([&] {
            dispatcher_.Publish(event);
            done = true;
        });
        EXPECT_TRUE(control_test::PumpUntil([&] { return done.load(); }));
        publisher.join();
    }
    void LoadValues() {
        Event load(EventIds::TwDdxLoad);
        load.Value = WindowValue(dialog_);
        PublishElsewhere(load);
    }
    // The property set as the installer thread does: value, then 5012.
    void SetPropertyElsewhere(const wchar_t* name, const wchar_t* value) {
        ASSERT_EQ(ERROR_SUCCESS, MsiSetPropertyW(package_->Session(), name, value));
        PublishElsewhere(Event(EventIds::TwPropertyChanged, name));
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    // As a user chooses: a click on the button, then one on the item in the
    // dropped list.
    void ChooseByMouse(HWND combo, int index) {
        ASSERT_TRUE(UiDriver::Activate(dialog_));
        const COMBOBOXINFO info = InfoOf(combo);
        ASSERT_TRUE(UiDriver::ClickAt(Centre(combo, info.rcButton)));
        ASSERT_TRUE(control_test::PumpUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }));
        RECT item = {};
        ASSERT_NE(LB_ERR, SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(&item)));
        ASSERT_TRUE(UiDriver::ClickAt(Centre(info.hwndList, item)));
        ASSERT_TRUE(control_test::PumpUntil([&] { return IsWindowVisible(info.hwndList) == FALSE; }));
    }
    // An editable combo, a list and a right-aligned list in a light text
    // style, P = "b".
    void AddLookRows() {
        ASSERT_TRUE(InsertDialog(*package_, L"Combos", 340, 200, L"Editable"));
        ASSERT_TRUE(package_->Insert(L"TextStyle", {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits"},
                                     {L"Light", L"Tahoma", 8, 0xF0F0F0, 0}));
        ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Editable", L"ComboBox", 10, 10, 150, 16, 0x3, L"P",
                                  L"{\\Light}", L"List"));
        ASSERT_TRUE(InsertControl(*package_, L"Combos", L"List", L"ComboBox", 10, 40, 150, 16, 0x20003, L"P",
                                  L"{\\Light}", L"Right"));
        ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Right", L"ComboBox", 10, 70, 150, 16, 0x20043, L"P",
                                  L"{\\Light}"));
        AddItems();
        ASSERT_TRUE(package_->SetProperty(L"P", L"b"));
    }

    std::unique_ptr<control_test::SessionStandIn> session_;
};

}  // namespace

TEST(ComboBoxPainterTest, ChevronPicture) {
    const char* const rows[] = {"X.....X", "XX...XX", "XXX.XXX", ".XXXXX.", "..XXX..", "...X..."};
    for (int y = -1; y <= ComboBoxPainter::kChevronHeight; ++y) {
        for (int x = -1; x <= ComboBoxPainter::kChevronWidth; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < 7 && y < 6;
            EXPECT_EQ(inside && rows[y][x] == 'X', ComboBoxPainter::IsChevronPixel(x, y)) << x << "," << y;
        }
    }
}

TEST(ComboBoxPainterTest, ChevronAndTextPlaces) {
    // Rounded up: an odd free width puts the extra pixel on the left.
    const struct {
        int areaWidth;
        int left;
    } lefts[] = {{19, 6}, {17, 5}, {18, 6}, {7, 0}, {6, 0}, {4, -1}};
    for (const auto& row : lefts)
        EXPECT_EQ(row.left, ComboBoxPainter::ChevronLeft(row.areaWidth)) << row.areaWidth;
    const struct {
        int clientHeight;
        int top;
    } tops[] = {{22, 7}, {21, 7}, {8, 0}, {7, 0}, {5, -1}};
    for (const auto& row : tops)
        EXPECT_EQ(row.top, ComboBoxPainter::ChevronTop(row.clientHeight)) << row.clientHeight;

    // A 100 x 22 client shrunk by one pixel.
    const RECT inner = {1, 1, 99, 21};
    const struct {
        bool buttonLeft;
        RECT area;
        RECT text;
        POINT chevron;
    } places[] = {
        {false, {80, 1, 99, 21}, {3, 1, 80, 21}, {86, 8}},
        {true, {1, 1, 20, 21}, {20, 1, 97, 21}, {7, 8}},
    };
    for (const auto& row : places) {
        SCOPED_TRACE(row.buttonLeft ? "button left" : "button right");
        const RECT area = ComboBoxPainter::ButtonArea(inner, 19, row.buttonLeft);
        EXPECT_TRUE(EqualRect(&row.area, &area));
        const RECT text = ComboBoxPainter::TextArea(inner, 19, row.buttonLeft);
        EXPECT_TRUE(EqualRect(&row.text, &text));
        const POINT origin = ComboBoxPainter::ChevronOrigin(inner, 19, row.buttonLeft);
        EXPECT_EQ(row.chevron.x, origin.x);
        EXPECT_EQ(row.chevron.y, origin.y);
    }
}

TEST(ComboBoxPainterTest, FadeColours) {
    const uint32_t normal = 0xFF333333u;  // the fill colours of 3355443 and 4473924
    const uint32_t hover = 0xFF444444u;
    const struct {
        uint32_t from;
        uint32_t to;
        int frame;
        uint32_t expected;
    } rows[] = {
        {normal, hover, 0, 0xFF333333u},
        {normal, hover, 12, 0xFF444444u},
        {normal, hover, 6, 0xFF3B3B3Bu},  // 59.5 truncated
        {normal, hover, 1, 0xFF343434u},  // 52.4
        {0x00000000u, 0xFF240C30u, 1, 0xFF030104u},  // exact thirds stay exact; alpha is 255
        {0xFFFF0000u, 0xFF0000FFu, 4, 0xFFAA0055u},  // channels apart: 170, 0, 85
        {normal, hover, 13, 0xFF444444u},  // beyond the last frame: the hover colour
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.expected, ComboBoxPainter::FadeColor(row.from, row.to, row.frame, 12))
            << std::hex << row.from << " " << row.to << " frame " << std::dec << row.frame;
    }
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), ComboBoxPainter::ToColorRef(0x80123456u));
}

TEST_F(ComboBoxTest, StylesAndItemOrderFollowTheAttributes) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 160, L"Editable"));
    // The combo hands WS_VSCROLL on to its list.
    const DWORD base = (ComboBoxControl::kComboStyle & ~static_cast<DWORD>(WS_VSCROLL)) | WS_VISIBLE;
    const std::vector<std::wstring> alphabetical = {L"Ay Tw Records Product", L"Bee", L"c"};
    const std::vector<std::wstring> inOrder = {L"Bee", L"Ay Tw Records Product", L"c"};
    const struct {
        const wchar_t* name;
        int attributes;
        DWORD style;
        std::vector<std::wstring> texts;
        std::vector<std::wstring> values;
    } rows[] = {
        {L"Editable", 0x3, base | CBS_DROPDOWN | CBS_SORT, alphabetical, {L"a", L"b", L"c"}},
        {L"EditableSorted", 0x10003, base | CBS_DROPDOWN, inOrder, {L"b", L"a", L"c"}},
        {L"List", 0x20003, base | CBS_DROPDOWNLIST | CBS_SORT, alphabetical, {L"a", L"b", L"c"}},
        {L"ListSorted", 0x30003, base | CBS_DROPDOWNLIST, inOrder, {L"b", L"a", L"c"}},
        {L"Disabled", 0x20001, (base | CBS_DROPDOWNLIST | CBS_SORT | WS_DISABLED), alphabetical, {L"a", L"b", L"c"}},
    };
    int y = 5;
    for (const auto& row : rows) {
        ASSERT_TRUE(InsertControl(*package_, L"Combos", row.name, L"ComboBox", 10, y, 150, 16, row.attributes, L"P",
                                  nullptr));
        y += 28;
    }
    AddItems();
    Open();
    for (const auto& row : rows)
        ASSERT_NE(nullptr, BuildCombo(row.name));
    LoadValues();  // on a publisher thread
    for (size_t i = 0; i < controls_.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(Narrow(row.name));
        auto* combo = static_cast<ComboBoxControl*>(controls_[i].get());
        const WindowInfo info = WindowTree::Describe(combo->GetWindow());
        EXPECT_EQ(L"ComboBox", info.className);
        EXPECT_EQ(0, info.id);
        EXPECT_EQ(row.style, info.style) << std::hex << info.style;
        EXPECT_NE(0u, WindowTree::Describe(InfoOf(combo->GetWindow()).hwndList).style & WS_VSCROLL);
        EXPECT_EQ(0u, info.exStyle & ~static_cast<DWORD>(WS_EX_NOPARENTNOTIFY));
        EXPECT_EQ(row.texts, ItemTexts(combo->GetWindow()));
        // The item data follow the sorted places.
        for (int item = 0; item < 3; ++item) {
            std::wstring value;
            EXPECT_TRUE(combo->GetItemValue(item, value));
            EXPECT_EQ(row.values[item], value);
        }
        EXPECT_FALSE(combo->IsStyled());
    }
    // A reload replaces the items instead of adding to them.
    LoadValues();
    EXPECT_EQ(alphabetical, ItemTexts(controls_[0]->GetWindow()));
    EXPECT_EQ(0u, session_->Count(EventIds::SetProperty));
}

TEST_F(ComboBoxTest, ChoosingAnItemLeavesItsValueAndRunsTheRows) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 160, L"Editable"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Editable", L"ComboBox", 10, 10, 150, 16, 0x3, L"P", nullptr,
                              L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"List", L"ComboBox", 170, 10, 120, 16, 0x20003, L"Q", nullptr));
    AddItems();
    ASSERT_TRUE(InsertItem(L"Q", 1, L"x", L"Ex"));
    ASSERT_TRUE(InsertItem(L"Q", 2, L"y", L"Why"));
    AddControlEventTable();
    ASSERT_TRUE(package_->Insert(L"ControlEvent", {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                 {L"Combos", L"Editable", L"[CHOSEN]", L"yes", L"1", 1}));
    Open();
    ComboBoxControl* editable = BuildCombo(L"Editable");
    ComboBoxControl* list = BuildCombo(L"List");
    ASSERT_TRUE(editable && list);
    LoadValues();
    ASSERT_TRUE(UiDriver::Activate(dialog_));

    // By mouse: the button, then "Bee" in the dropped list.
    const COMBOBOXINFO info = InfoOf(editable->GetWindow());
    ChooseByMouse(editable->GetWindow(), 1);
    EXPECT_TRUE(control_test::PumpUntil([&] {
        return Property(L"P") == L"b" && WindowText(info.hwndItem) == L"b" && Property(L"CHOSEN") == L"yes";
    })) << Narrow(Property(L"P")) << " / " << Narrow(WindowText(info.hwndItem));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    PumpMessagesFor(100);
    EXPECT_EQ(L"b", WindowText(info.hwndItem));  // not "Bee"
    EXPECT_EQ(1, Selection(editable->GetWindow()));

    // By keyboard on the list: one SetProperty with the Value, the text stays the item's.
    SetFocus(list->GetWindow());
    const size_t before = session_->Count(EventIds::SetProperty);
    ASSERT_TRUE(UiDriver::PressKey(VK_DOWN));
    EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"Q") == L"x"; }));
    ASSERT_TRUE(UiDriver::PressKey(VK_DOWN));
    EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"Q") == L"y"; }));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    EXPECT_EQ(before + 2, session_->Count(EventIds::SetProperty));
    EXPECT_EQ(L"Why", WindowText(list->GetWindow()));
}

TEST_F(ComboBoxTest, TypingSetsThePropertyPerKeyUpToTheLimit) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 100, L"Limited"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Limited", L"ComboBox", 10, 10, 200, 16, 0x3, L"P", L"{20}"));
    AddItems();
    Open();
    ComboBoxControl* combo = BuildCombo(L"Limited");
    ASSERT_NE(nullptr, combo);
    LoadValues();
    HWND edit = InfoOf(combo->GetWindow()).hwndItem;
    ASSERT_NE(nullptr, edit);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    SetFocus(edit);
    std::wstring typed;
    for (int i = 0; i < 25; ++i) {
        const wchar_t letter = static_cast<wchar_t>(L'a' + i % 26);
        ASSERT_TRUE(UiDriver::PressKey(static_cast<WORD>(L'A' + i % 26)));
        if (typed.size() < 20)
            typed += letter;
        ASSERT_TRUE(control_test::PumpUntil([&] { return WindowText(edit).size() == typed.size(); }));
        PumpMessagesFor(10);
        ASSERT_EQ(typed, WindowText(edit));
        EXPECT_EQ(typed, Property(L"P"));
        // The property's echo did not rewrite the text: the caret stays at the end.
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(typed.size(), start);
        EXPECT_EQ(typed.size(), end);
    }
    // One SetProperty per accepted key, each with the text so far.
    std::vector<std::wstring> published;
    for (const auto& seen : session_->GetSeen()) {
        if (seen.id == EventIds::SetProperty && seen.arg1 == L"P")
            published.push_back(seen.arg2);
    }
    std::vector<std::wstring> expected;
    for (size_t length = 1; length <= 20; ++length)
        expected.push_back(typed.substr(0, length));
    if (RunningUnderWine()) {
        // Wine's edit box notifies a change for each key refused at the
        // limit too: the same text is published again.
        ASSERT_EQ(25u, published.size());
        for (size_t i = 20; i < 25; ++i)
            EXPECT_EQ(typed, published[i]);
        published.resize(20);
    }
    EXPECT_EQ(expected, published);
}

TEST_F(ComboBoxTest, AValueNoItemHasKeepsAListsSelectionAndFillsAnEditableOne) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 100, L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"List", L"ComboBox", 10, 10, 130, 16, 0x20003, L"P", nullptr,
                              L"Editable"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Editable", L"ComboBox", 150, 10, 130, 16, 0x3, L"P", nullptr));
    AddItems();
    ASSERT_TRUE(package_->SetProperty(L"P", L"c"));
    Open();
    ComboBoxControl* list = BuildCombo(L"List");
    ComboBoxControl* editable = BuildCombo(L"Editable");
    ASSERT_TRUE(list && editable);
    LoadValues();
    EXPECT_EQ(2, Selection(list->GetWindow()));
    EXPECT_EQ(L"c", WindowText(editable->GetWindow()));
    SelChangeCounter notified;
    ASSERT_TRUE(notified.SubclassWindow(list->GetWindow()));

    const struct {
        const wchar_t* value;
        int selection;
    } steps[] = {
        {L"a", 0},
        {L"zzz", 0},  // unknown: stays
        {L"", 0},     // no item has an empty Value either
        {L"A", 0},    // exact: letter case counts
        {L"b", 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Narrow(step.value));
        SetPropertyElsewhere(L"P", step.value);
        PumpMessagesFor(20);
        EXPECT_EQ(step.selection, Selection(list->GetWindow()));
        EXPECT_EQ(step.value, WindowText(InfoOf(editable->GetWindow()).hwndItem));
    }
    // Selections and texts set by the control publish nothing back.
    EXPECT_EQ(0u, session_->Count(EventIds::SetProperty));
    // CB_SETCURSEL notifies nothing, under Wine too (measured): a test has
    // to choose with real input, as these do, to see CBN_SELCHANGE.
    EXPECT_EQ(0, notified.count);
}

TEST_F(ComboBoxTest, AnIndirectComboListsItsOwnRowsAndSetsTheNamedProperty) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 100, L"Indirect"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Indirect", L"ComboBox", 10, 10, 130, 16, 0x2000B, L"WHERE",
                              nullptr, L"Quoted"));
    // A quote in the name reaches the query only as a bound value.
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"Quoted", L"ComboBox", 150, 10, 130, 16, 0x20003, L"P' OR '1'='1",
                              nullptr));
    AddItems();
    ASSERT_TRUE(InsertItem(L"WHERE", 1, L"x", L"Ex"));
    ASSERT_TRUE(InsertItem(L"WHERE", 2, L"y", L"Why"));
    ASSERT_TRUE(InsertItem(L"TARGET", 1, L"t", L"Not mine"));
    ASSERT_TRUE(InsertItem(L"P' OR '1'='1", 1, L"q", L"Quote"));
    ASSERT_TRUE(package_->SetProperty(L"WHERE", L"TARGET"));
    ASSERT_TRUE(package_->SetProperty(L"TARGET", L"y"));
    Open();
    ComboBoxControl* combo = BuildCombo(L"Indirect");
    ComboBoxControl* quoted = BuildCombo(L"Quoted");
    ASSERT_TRUE(combo && quoted);
    LoadValues();
    EXPECT_EQ((std::vector<std::wstring>{L"Ex", L"Why"}), ItemTexts(combo->GetWindow()));
    EXPECT_EQ(1, Selection(combo->GetWindow()));
    EXPECT_EQ((std::vector<std::wstring>{L"Quote"}), ItemTexts(quoted->GetWindow()));

    ChooseByMouse(combo->GetWindow(), 0);
    EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"TARGET") == L"x"; }));
    EXPECT_EQ(L"TARGET", Property(L"WHERE"));
    EXPECT_EQ(0, Selection(combo->GetWindow()));
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
}

TEST_F(ComboBoxTest, ReloadsOnAPublisherThreadNeverHandTheUiThreadAFreedItem) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 100, L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"List", L"ComboBox", 10, 10, 130, 16, 0x20003, L"P", nullptr));
    AddItems();
    Open();
    ComboBoxControl* list = BuildCombo(L"List");
    ASSERT_NE(nullptr, list);
    std::atomic<bool> done(false);
    std::thread publisher([&] {
        Event load(EventIds::TwDdxLoad);
        load.Value = WindowValue(dialog_);
        for (int i = 0; i < 40; ++i)
            dispatcher_.Publish(load);
        done = true;
    });
    // The UI thread reads the items through the window's item data all along.
    int read = 0;
    int wrong = 0;
    while (!done.load()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        for (int index = 0; index < 3; ++index) {
            std::wstring value;
            if (!list->GetItemValue(index, value))
                continue;
            ++read;
            if (value != L"a" && value != L"b" && value != L"c")
                ++wrong;
        }
    }
    publisher.join();
    EXPECT_EQ(0, wrong);
    EXPECT_LT(0, read);
    EXPECT_EQ((std::vector<std::wstring>{L"Ay Tw Records Product", L"Bee", L"c"}), ItemTexts(list->GetWindow()));
}

TEST_F(ComboBoxTest, AChoiceWhileTheDialogPublishesIsPutBack) {
    ASSERT_TRUE(InsertDialog(*package_, L"Combos", 300, 100, L"List"));
    ASSERT_TRUE(InsertControl(*package_, L"Combos", L"List", L"ComboBox", 10, 10, 130, 16, 0x20003, L"P", nullptr));
    AddItems();
    ASSERT_TRUE(package_->SetProperty(L"P", L"b"));
    Open();
    ComboBoxControl* list = BuildCombo(L"List");
    ASSERT_NE(nullptr, list);
    LoadValues();
    ASSERT_EQ(1, Selection(list->GetWindow()));
    SelChangeCounter choices;
    ASSERT_TRUE(choices.SubclassWindow(list->GetWindow()));
    host_.busy = true;
    ChooseByMouse(list->GetWindow(), 2);
    PumpMessagesFor(200);
    EXPECT_LE(1, choices.count);  // the choice was made, and undone
    EXPECT_EQ(1, Selection(list->GetWindow()));
    EXPECT_EQ(L"b", Property(L"P"));
    EXPECT_EQ(0u, session_->Count(EventIds::SetProperty));
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
}

TEST_F(ComboBoxTest, WithoutAVisualStyleTheSystemPaints) {
    AddLookRows();
    Open();
    ComboBoxControl* editable = BuildCombo(L"Editable");
    ComboBoxControl* list = BuildCombo(L"List");
    ASSERT_TRUE(editable && BuildCombo(L"Right") && list);
    LoadValues();
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_FALSE(list->IsStyled());
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"combo-plain")));
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::MoveTo(Centre(list->GetWindow(), RECT{0, 0, 20, 10})));
    PumpMessagesFor(150);
    EXPECT_FALSE(list->IsHovered());
    EXPECT_FALSE(list->GetFade().IsRunning());
    EXPECT_EQ(0u, editable->GetBrushCount());
}

TEST_F(ComboBoxTest, AVisualStylePaintsBorderFillChevronAndFades) {
    AddLookRows();
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", L"3355443;4473924;6710886;9868950"));
    Open();
    ComboBoxControl* editable = BuildCombo(L"Editable");
    ComboBoxControl* list = BuildCombo(L"List");
    ComboBoxControl* right = BuildCombo(L"Right");
    ASSERT_TRUE(editable && list && right);
    LoadValues();
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(200);
    EXPECT_TRUE(list->IsStyled());
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"combo-styled")));

    const COLORREF borderNormal = RGB(0x66, 0x66, 0x66);
    const COLORREF borderHover = RGB(0x96, 0x96, 0x96);
    const COLORREF fillNormal = RGB(0x33, 0x33, 0x33);
    const COLORREF fillHover = RGB(0x44, 0x44, 0x44);
    const COLORREF text = RGB(0xF0, 0xF0, 0xF0);
    for (ComboBoxControl* combo : {list, right}) {
        HWND window = combo->GetWindow();
        RECT client = {};
        GetClientRect(window, &client);
        RECT inner = client;
        InflateRect(&inner, -1, -1);
        const bool left = combo == right;
        SCOPED_TRACE(left ? "right-aligned" : "left-aligned");
        EXPECT_EQ(borderNormal, PixelOf(window, 0, 0));
        EXPECT_EQ(borderNormal, PixelOf(window, client.right - 1, client.bottom - 1));
        const POINT chevron = ComboBoxPainter::ChevronOrigin(inner, ComboBoxPainter::kListButtonWidth, left);
        EXPECT_EQ(text, PixelOf(window, chevron.x, chevron.y));            // X.....X
        EXPECT_EQ(fillNormal, PixelOf(window, chevron.x + 3, chevron.y));  // the middle of the top row
        EXPECT_EQ(text, PixelOf(window, chevron.x + 3, chevron.y + 5));    // the tip
        // The fill at the outer edge of the button area.
        EXPECT_EQ(fillNormal, PixelOf(window, left ? 2 : client.right - 3, client.bottom / 2));
    }
    HWND window = list->GetWindow();
    RECT client = {};
    GetClientRect(window, &client);
    const int fillX = client.right - 3;  // inside the button area, off the chevron
    const int fillY = 2;

    // Hover: the fade runs to the hover colours, and back when the mouse leaves.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    ASSERT_TRUE(UiDriver::MoveTo(ScreenPoint(window, client.right - 30, client.bottom / 2)));
    EXPECT_TRUE(control_test::PumpUntil([&] { return list->IsHovered(); }));
    EXPECT_TRUE(control_test::PumpUntil([&] { return !list->GetFade().IsRunning(); }));
    EXPECT_EQ(12, list->GetFade().GetCurrentFrame());
    PumpMessagesFor(50);
    EXPECT_EQ(borderHover, PixelOf(window, 0, 0));
    EXPECT_EQ(fillHover, PixelOf(window, fillX, fillY));

    ASSERT_TRUE(UiDriver::MoveTo(ScreenPoint(window, client.right + 40, client.bottom + 90)));
    EXPECT_TRUE(control_test::PumpUntil([&] { return !list->IsHovered(); }));
    EXPECT_TRUE(control_test::PumpUntil([&] { return !list->GetFade().IsRunning(); }));
    EXPECT_EQ(0, list->GetFade().GetCurrentFrame());
    PumpMessagesFor(50);
    EXPECT_EQ(borderNormal, PixelOf(window, 0, 0));
    EXPECT_EQ(fillNormal, PixelOf(window, fillX, fillY));

    // The editable one: its edit box is coloured by the combo, and moving
    // from the combo onto the edit box keeps the hover.
    HWND edit = InfoOf(editable->GetWindow()).hwndItem;
    ASSERT_NE(nullptr, edit);
    RECT editRect = {};
    GetClientRect(edit, &editRect);
    EXPECT_EQ(fillNormal, PixelOf(edit, editRect.right - 2, 1));
    RECT comboRect = {};
    GetClientRect(editable->GetWindow(), &comboRect);
    ASSERT_TRUE(UiDriver::MoveTo(ScreenPoint(editable->GetWindow(), comboRect.right - 5, comboRect.bottom / 2)));
    EXPECT_TRUE(control_test::PumpUntil([&] { return editable->IsHovered() && !editable->GetFade().IsRunning(); }));
    ASSERT_TRUE(UiDriver::MoveTo(ScreenPoint(edit, editRect.right / 2, editRect.bottom / 2)));
    PumpMessagesFor(100);
    EXPECT_TRUE(editable->IsHovered());
    EXPECT_FALSE(editable->GetFade().IsRunning());  // no fade out and in again
    EXPECT_EQ(12, editable->GetFade().GetCurrentFrame());
    EXPECT_EQ(fillHover, PixelOf(edit, editRect.right - 2, 1));
    EXPECT_EQ(borderHover, PixelOf(editable->GetWindow(), 0, 0));
    // One brush per colour asked for: the fade's colours at most.
    EXPECT_GE(editable->GetBrushCount(), 2u);
    EXPECT_LE(editable->GetBrushCount(), 13u);
    ASSERT_TRUE(UiDriver::MoveTo(ScreenPoint(window, client.right + 40, client.bottom + 90)));
    EXPECT_TRUE(control_test::PumpUntil([&] { return !editable->IsHovered() && !editable->GetFade().IsRunning(); }));

    // Dropped: the list in the hover fill with the themed border.
    const COMBOBOXINFO info = InfoOf(window);
    SendMessageW(window, CB_SHOWDROPDOWN, TRUE, 0);
    PumpMessagesFor(200);
    RECT listRect = {};
    GetWindowRect(info.hwndList, &listRect);
    EXPECT_FALSE(UiDriver::SaveShot(dialog_, L"controls\\combo-styled-dropped").empty());
    EXPECT_EQ(borderHover, UiDriver::PixelAt(POINT{listRect.left, listRect.bottom - 1}));
    EXPECT_EQ(fillHover, UiDriver::PixelAt(POINT{listRect.right - 4, listRect.bottom - 4}));
    SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
    PumpMessagesFor(50);
}

TEST_F(ComboBoxTest, TheFadeTurnsBackFromItsCurrentFrame) {
    AddLookRows();
    ASSERT_TRUE(package_->SetProperty(L"TW_CONTROL_VISUAL_STYLE", L"3355443;4473924;6710886;9868950"));
    Open();
    ComboBoxControl* list = BuildCombo(L"List");
    ASSERT_NE(nullptr, list);
    HWND window = list->GetWindow();
    // Driven by hand, without serving messages: the fade's own timer ticks
    // only when they are served. The cursor stays far away.
    const WPARAM fadeTimer = reinterpret_cast<WPARAM>(&list->GetFade());
    const auto tick = [&](int count) {
        for (int i = 0; i < count; ++i)
            SendMessageW(window, WM_TIMER, fadeTimer, 0);
    };
    const uint32_t normal = 0xFF333333u;
    const uint32_t hover = 0xFF444444u;
    EXPECT_EQ(normal, list->GetStateColor(ControlVisualStyle::Fill));

    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(list->IsHovered());
    tick(5);
    EXPECT_EQ(5, list->GetFade().GetCurrentFrame());
    EXPECT_EQ(ComboBoxPainter::FadeColor(normal, hover, 5, 12), list->GetStateColor(ControlVisualStyle::Fill));

    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(list->IsHovered());
    EXPECT_EQ(-1, list->GetFade().GetDirection());
    tick(2);
    EXPECT_EQ(3, list->GetFade().GetCurrentFrame());  // from 5, not from the end

    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(1, list->GetFade().GetDirection());
    tick(4);
    EXPECT_EQ(7, list->GetFade().GetCurrentFrame());  // from 3, not from 0
    tick(20);
    EXPECT_FALSE(list->GetFade().IsRunning());
    EXPECT_EQ(hover, list->GetStateColor(ControlVisualStyle::Fill));
    // The border is hot while the control has the focus, whatever the mouse does.
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    tick(20);
    EXPECT_EQ(0xFF666666u, list->GetStateColor(ControlVisualStyle::Border));
    SetFocus(window);
    EXPECT_EQ(0xFF969696u, list->GetStateColor(ControlVisualStyle::Border));
    EXPECT_EQ(normal, list->GetStateColor(ControlVisualStyle::Fill));
    EnableWindow(window, FALSE);
    EXPECT_EQ(normal, list->GetStateColor(ControlVisualStyle::Fill));  // the disabled fill is the first colour
}
