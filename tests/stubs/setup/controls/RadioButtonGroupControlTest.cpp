// Radio button groups built from real packages through the factory, with
// their items made and adopted as the dialog does: the windows and styles
// of both kinds of group, the item whose formatted Value matches the
// property, clicks that set the property through the session, and a busy
// dialog that puts the marks back.
#include "stubs/setup/controls/RadioButtonControl.h"
#include "stubs/setup/controls/RadioButtonGroupControl.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/ControlRecord.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>

using namespace controls_test;

namespace {

// Radio button groups are built from package rows and checked through their windows, their marks
// and the properties they set. The rows have to be inserted before OpenPackage; BuildGroup then
// creates a group with its items, and Load publishes the event on which the groups take their
// marks from their properties. In the tests that click, a MsiEventHandler on the same dispatcher
// connects the controls to the database. The tests can therefore compare the property stored there
// with the check state of each button window.
int CheckState(NativeControl* control) {
    return static_cast<int>(SendMessageW(control->GetWindow(), BM_GETCHECK, 0, 0));
}

class RadioButtonTest : public PackageControlsTest {
protected:
    // "Choice": Plain (property P, no border) and Framed (property F,
    // HasBorder), each with the items [ValA], b, c; ValA is "a".
    void AddChoice() {
        ASSERT_TRUE(InsertDialog(*package_, L"Choice", 320, 150, L"Plain"));
        ASSERT_TRUE(InsertControl(*package_, L"Choice", L"Plain", L"RadioButtonGroup", 10, 10, 140, 70, 0x3, L"P",
                                  L"Plain group", L"Framed"));
        ASSERT_TRUE(InsertControl(*package_, L"Choice", L"Framed", L"RadioButtonGroup", 165, 10, 140, 70,
                                  0x1000003, L"F", L"Framed group", L"Plain"));
        ASSERT_TRUE(package_->SetProperty(L"ValA", L"a"));
        // RadioButton rows belong to a property and not to a control, so the same three items are
        // inserted once for P and once for F.
        for (const wchar_t* property : {L"P", L"F"}) {
            const struct {
                int order;
                const wchar_t* value;
                const wchar_t* text;
            } items[] = {{1, L"[ValA]", L"&Typical"}, {2, L"b", L"&Custom"}, {3, L"c", L"C&omplete"}};
            for (const auto& item : items) {
                // The vertical position grows by 18 per item: 12, 30 and 48. With a height of 15
                // that leaves a gap of 3 between items.
                ASSERT_TRUE(package_->Insert(
                    L"RadioButton", {L"Property", L"Order", L"Value", L"X", L"Y", L"Width", L"Height", L"Text"},
                    {property, item.order, item.value, 8, 12 + 18 * (item.order - 1), 120, 15, item.text}));
            }
        }
    }
    // The group and its items, built and adopted as the dialog builds them.
    RadioButtonGroupControl* BuildGroup(const std::wstring& name) {
        // Returns null when the group itself cannot be built, which the tests assert on. The
        // records come from the group, and each item goes through the same steps in the same
        // order, ending with its subscription, so that a later Load reaches it.
        auto* group = static_cast<RadioButtonGroupControl*>(Build(name));
        if (!group)
            return nullptr;
        std::vector<ControlRecord*> records;
        group->GetChildRecords(records);
        for (ControlRecord* record : records) {
            std::unique_ptr<NativeControl> item = ControlFactory::CreateControl(record, &host_, group);
            // The function returns a value, so the ASSERT macros cannot be used in it. A missing
            // item is reported and skipped, and the tests then see a group with too few items.
            EXPECT_NE(nullptr, item);
            if (!item)
                continue;
            item->SetRecord(record);
            item->Create();
            item->Init();
            item->Show(true);
            item->SubscribeEvents();
            // The group and the dialog keep plain pointers, while controls_ takes ownership. The
            // move has to come last, since item.get() gives null afterwards.
            group->AddChild(item.get());
            dialog_.controls.push_back(item.get());
            controls_.push_back(std::move(item));
        }
        return group;
    }
    // Published on the test's own thread; the value tells the receivers which dialog window is
    // being loaded.
    void Load() {
        Event load(EventIds::TwDdxLoad);
        load.Value = control_test::WindowValue(dialog_);
        dispatcher_.Publish(load);
    }
    // One BM_GETCHECK result per item in the group's order, so {0, 0, 1} means that the third is
    // marked. A group without items gives an empty vector, which does not equal any expected row
    // of marks.
    std::vector<int> Marks(RadioButtonGroupControl* group) {
        std::vector<int> marks;
        for (NativeControl* item : group->GetItems())
            marks.push_back(CheckState(item));
        return marks;
    }
    // A button counts as clicked when the mouse button is released over it, so the wait is for
    // WM_LBUTTONUP to arrive at the window. The subclass is removed before the counter goes out of
    // scope, as the window would otherwise keep calling a destroyed object.
    void Click(NativeControl* control) {
        MessageCounter up(WM_LBUTTONUP);
        ASSERT_TRUE(up.SubclassWindow(control->GetWindow()));
        ASSERT_TRUE(UiDriver::ClickCentre(control->GetWindow()));
        EXPECT_TRUE(control_test::PumpUntil([&up] { return up.count > 0; }));
        up.UnsubclassWindow();
    }
};

}  // namespace

TEST_F(RadioButtonTest, ItemsAreDialogChildrenInTheGroupsPlaceAndOnlyABorderedGroupShows) {
    AddChoice();
    OpenPackage(L"Choice");
    RadioButtonGroupControl* plain = BuildGroup(L"Plain");
    RadioButtonGroupControl* framed = BuildGroup(L"Framed");
    ASSERT_TRUE(plain && framed);
    ASSERT_EQ(3u, plain->GetItems().size());
    ASSERT_EQ(3u, framed->GetItems().size());

    // The group without a border is owner-drawn and stays hidden, while the one with a border is a
    // visible group box. Both still carry their text.
    const struct {
        RadioButtonGroupControl* group;
        DWORD style;
        bool visible;
        const wchar_t* text;
    } groups[] = {{plain, 0x46020000 | BS_OWNERDRAW, false, L"Plain group"},
                  {framed, 0x46020000 | BS_GROUPBOX, true, L"Framed group"}};
    for (const auto& row : groups) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        const WindowInfo group = WindowTree::Describe(row.group->GetWindow());
        // WS_VISIBLE is masked out because visibility is compared separately below. The rest must
        // match exactly, so one extra style bit fails the test.
        EXPECT_EQ(row.style, group.style & ~WS_VISIBLE);
        EXPECT_EQ(static_cast<DWORD>(WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT),
                  group.exStyle & (WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT));
        EXPECT_EQ(row.visible, group.visible);
        EXPECT_EQ(row.text, group.text);
        const std::vector<NativeControl*>& items = row.group->GetItems();
        for (size_t i = 0; i < items.size(); ++i) {
            // The two styles expected for the items differ only in 0x00020000, which is WS_GROUP.
            // On a later item that bit would split the group, and the arrow keys would no longer
            // reach all three.
            const WindowInfo item = WindowTree::Describe(items[i]->GetWindow());
            // The first item starts the arrow-key group.
            EXPECT_EQ(i == 0 ? 0x46032009u : 0x46012009u, item.style & ~WS_VISIBLE) << i;
            EXPECT_EQ(dialog_.GetHwnd(), item.parent);
            EXPECT_TRUE(item.visible);
            // Row (8, 12 + 18 i) in the group's coordinates, scale 16/12.
            const RECT inDialog = RectInDialog(items[i]->GetWindow());
            const RECT groupRect = RectInDialog(row.group->GetWindow());
            // Integer division drops the fraction: 8 * 16 / 12 is 10. The rows 12, 30 and 48 come
            // out at 16, 40 and 64. Multiplying first matters, since 16 / 12 alone would be 1.
            EXPECT_EQ(groupRect.left + 8 * 16 / 12, inDialog.left);
            EXPECT_EQ(groupRect.top + (12 + 18 * static_cast<int>(i)) * 16 / 12, inDialog.top);
        }
    }
    EXPECT_EQ(L"&Typical", control_test::WindowText(plain->GetItems()[0]->GetWindow()));
    // The items answer with the group's attributes.
    EXPECT_EQ(0x1000003, framed->GetItems()[1]->GetAttributes());
}

TEST_F(RadioButtonTest, TheItemWhoseFormattedValueMatchesIsCheckedAndClicksSetTheProperty) {
    AddChoice();
    ASSERT_TRUE(package_->SetProperty(L"P", L"a"));
    ASSERT_TRUE(package_->SetProperty(L"F", L"[ValA]"));  // the unformatted text matches nothing
    OpenPackage(L"Choice");
    // Stands for the session: without this subscriber a click would not reach the database, and
    // the property checks below would fail.
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    RadioButtonGroupControl* plain = BuildGroup(L"Plain");
    RadioButtonGroupControl* framed = BuildGroup(L"Framed");
    ASSERT_TRUE(plain && framed);
    Load();
    // P is "a" and the first item's "[ValA]" formats to "a", so it is marked. F holds the literal
    // text "[ValA]", which equals none of the formatted values a, b and c.
    EXPECT_EQ((std::vector<int>{1, 0, 0}), Marks(plain));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), Marks(framed));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"radio-groups")));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // The rows build on each other: each one expects the marks the earlier clicks left in both
    // groups, which also shows that a click in one group leaves the other alone. Reordering them
    // means working out the marks again.
    const struct {
        RadioButtonGroupControl* group;
        size_t item;
        const wchar_t* property;
        const wchar_t* value;
        std::vector<int> plainMarks;
        std::vector<int> framedMarks;
    } clicks[] = {
        {plain, 2, L"P", L"c", {0, 0, 1}, {0, 0, 0}},
        {framed, 1, L"F", L"b", {0, 0, 1}, {0, 1, 0}},
        // The session formats the Value.
        {framed, 0, L"F", L"a", {0, 0, 1}, {1, 0, 0}},
        {plain, 0, L"P", L"a", {1, 0, 0}, {1, 0, 0}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "item " << click.item << " of " << testing::PrintToString(std::wstring(click.property)));
        Click(click.group->GetItems()[click.item]);
        EXPECT_EQ(click.value, package_->Db()->GetProperty(click.property));
        EXPECT_EQ(click.plainMarks, Marks(plain));
        EXPECT_EQ(click.framedMarks, Marks(framed));
    }

    // A property set elsewhere moves the mark; the match is exact.
    const struct {
        const wchar_t* value;
        std::vector<int> marks;
    } values[] = {{L"b", {0, 1, 0}}, {L"B", {0, 0, 0}}, {L"c ", {0, 0, 0}}, {L"", {0, 0, 0}}, {L"c", {0, 0, 1}}};
    // "B" and "c " differ from the items' values in case and by a trailing space, so they clear
    // the marks, as the empty value does. The last row shows that a mark comes back after the
    // group had none.
    for (const auto& row : values) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.value)));
        // The value is written straight into the database, so the event published next is what
        // tells the group to look at its property again.
        ASSERT_TRUE(package_->Db()->SetProperty(L"P", row.value));
        dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"P"));
        EXPECT_EQ(row.marks, Marks(plain));
    }
}

TEST_F(RadioButtonTest, AClickWhileTheDialogIsBusyPutsTheMarksBackFromTheProperty) {
    AddChoice();
    ASSERT_TRUE(package_->SetProperty(L"P", L"b"));
    OpenPackage(L"Choice");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    RadioButtonGroupControl* plain = BuildGroup(L"Plain");
    ASSERT_NE(nullptr, plain);
    Load();
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // The click below is real, and the button may mark itself before the group is asked. The group
    // has to refuse the change and also restore the mark of the second item, whose value "b" is
    // still in P.
    host_.busy = true;
    Click(plain->GetItems()[2]);
    EXPECT_EQ(L"b", package_->Db()->GetProperty(L"P"));
    EXPECT_EQ((std::vector<int>{0, 1, 0}), Marks(plain));
    // Other notification codes do nothing.
    host_.busy = false;
    // The dialog is no longer busy here, so it is the notification code alone that keeps P at "b"
    // and not the busy state tested above.
    EXPECT_EQ(0, plain->OnChildCommand(plain->GetItems()[0], BN_DOUBLECLICKED));
    EXPECT_EQ(L"b", package_->Db()->GetProperty(L"P"));
}

TEST_F(RadioButtonTest, AGroupWhosePropertyNameHasAQuoteStillGetsItsItems) {
    // MSI SQL has no escape for a quote: only a bound name finds these rows.
    ASSERT_TRUE(InsertDialog(*package_, L"Quoted", 200, 80, L"Group"));
    ASSERT_TRUE(InsertControl(*package_, L"Quoted", L"Group", L"RadioButtonGroup", 10, 10, 150, 50, 0x3, L"it's",
                              L"Quoted"));
    for (int order : {1, 2}) {
        // The first item has the value "one" at height 0 and the second "two" at 20. Their
        // Property column must equal the group's property, quote included, for the group to find
        // them.
        ASSERT_TRUE(package_->Insert(
            L"RadioButton", {L"Property", L"Order", L"Value", L"X", L"Y", L"Width", L"Height", L"Text"},
            {L"it's", order, order == 1 ? L"one" : L"two", 0, 20 * (order - 1), 120, 15, order == 1 ? L"One" : L"Two"}));
    }
    ASSERT_TRUE(package_->SetProperty(L"it's", L"two"));
    OpenPackage(L"Quoted");
    RadioButtonGroupControl* group = BuildGroup(L"Group");
    ASSERT_NE(nullptr, group);
    Load();
    // Checks the lookup as well as the mark: had the quote broken the query, the vector would be
    // empty and not {0, 1}. The property holds "two", so the second item is marked.
    EXPECT_EQ((std::vector<int>{0, 1}), Marks(group));
}
