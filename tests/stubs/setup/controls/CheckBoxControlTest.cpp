// Check boxes built from real packages through the factory, clicked with the
// mouse: the property follows the clicks (and the window the property), a
// busy dialog undoes a click, the control's rows run on a publisher thread,
// and a select-all box follows the list's counts.
#include "stubs/setup/controls/CheckBoxControl.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "tests/platform/core/TestIconFile.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>
#include <mutex>

using namespace controls_test;

namespace {

int CheckState(NativeControl* control) {
    return static_cast<int>(SendMessageW(control->GetWindow(), BM_GETCHECK, 0, 0));
}

// Notes the Values of the CheckAllItems events.
class CheckAllRecorder : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        values_.push_back(event.Value);
        return true;
    }
    std::wstring GetName() const override { return L"CheckAllRecorder"; }
    std::vector<int32_t> Values() {
        std::lock_guard<std::mutex> guard(lock_);
        return values_;
    }

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::CheckAllItems, 0};
        return ids;
    }

private:
    std::mutex lock_;
    std::vector<int32_t> values_;
};

class CheckBoxTest : public PackageControlsTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
        PackageControlsTest::TearDown();
        LoadEventMappings(nullptr);
    }

    // "Options": Box (P, CheckBox row "yes", a ControlEvent row setting SEEN
    // to "[P]!"), Right (Q, RightAligned, no CheckBox row), All (A, row "all").
    void AddOptions() {
        ASSERT_TRUE(InsertDialog(*package_, L"Options", 260, 120, L"Box"));
        ASSERT_TRUE(InsertControl(*package_, L"Options", L"Box", L"CheckBox", 10, 10, 200, 17, 0x3, L"P",
                                  L"&Keep the log files", L"Right"));
        ASSERT_TRUE(InsertControl(*package_, L"Options", L"Right", L"CheckBox", 10, 35, 200, 17, 0x43, L"Q",
                                  L"Box on the right", L"All"));
        ASSERT_TRUE(InsertControl(*package_, L"Options", L"All", L"CheckBox", 10, 60, 200, 17, 0x3, L"A",
                                  L"Select all features", L"Box"));
        ASSERT_TRUE(package_->Insert(L"CheckBox", {L"Property", L"Value"}, {L"P", L"yes"}));
        ASSERT_TRUE(package_->Insert(L"CheckBox", {L"Property", L"Value"}, {L"A", L"all"}));
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY "
            L"`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
        ASSERT_TRUE(package_->Insert(L"ControlEvent",
                                     {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                     {L"Options", L"Box", L"[SEEN]", L"[P]!", L"1", 1}));
    }
    void AddSelectAllMapping() {
        ASSERT_TRUE(package_->Execute(L"CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` "
                                      L"CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT "
                                      L"NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`)"));
        ASSERT_TRUE(package_->Insert(L"EventMapping", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                                     {L"Options", L"All", L"TwAllItemsChecked", L"Text"}));
    }
    // A mouse click on the window (or Space with the focus on it), served
    // until the button has handled it.
    void Click(NativeControl* control, bool space = false) {
        MessageCounter up(space ? WM_KEYUP : WM_LBUTTONUP);
        ASSERT_TRUE(up.SubclassWindow(control->GetWindow()));
        if (space) {
            SetFocus(control->GetWindow());
            ASSERT_TRUE(UiDriver::PressKey(VK_SPACE));
        } else {
            ASSERT_TRUE(UiDriver::ClickCentre(control->GetWindow()));
        }
        EXPECT_TRUE(control_test::PumpUntil([&up] { return up.count > 0; }));
        up.UnsubclassWindow();
    }
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
    void ChangeProperty(const wchar_t* name, const wchar_t* value) {
        ASSERT_TRUE(package_->Db()->SetProperty(name, value));
        dispatcher_.Publish(Event(EventIds::TwPropertyChanged, name));
    }
};

}  // namespace

TEST(CheckBoxStates, ABusyDialogPutsTheStateBeforeTheClickBack) {
    // The window has already moved on (unchecked -> checked -> indeterminate
    // -> unchecked, under Wine too). An indeterminate box is only ever left by
    // a select-all count; a busy click from there comes back checked.
    const struct {
        int afterClick;
        int restored;
    } rows[] = {{BST_CHECKED, BST_UNCHECKED}, {BST_UNCHECKED, BST_CHECKED}, {BST_INDETERMINATE, BST_CHECKED}};
    for (const auto& row : rows)
        EXPECT_EQ(row.restored, CheckBoxControl::UndoneState(row.afterClick)) << row.afterClick;
}

TEST_F(CheckBoxTest, TwoClicksWriteTheRowValueThenEmptyAndNeverLeaveItIndeterminate) {
    AddOptions();
    OpenPackage(L"Options");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    BuildAll(L"");
    ASSERT_EQ(3u, controls_.size());
    NativeControl* box = controls_[0].get();
    NativeControl* right = controls_[1].get();

    const WindowInfo info = WindowTree::Describe(box->GetWindow());
    EXPECT_EQ(L"Button", info.className);
    EXPECT_EQ(0x46032006u, info.style & ~WS_VISIBLE);
    EXPECT_EQ(0u, info.exStyle & ~WS_EX_NOPARENTNOTIFY);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_RIGHT), WindowTree::Describe(right->GetWindow()).exStyle & WS_EX_RIGHT);
    EXPECT_EQ(L"&Keep the log files", control_test::WindowText(box->GetWindow()));
    EXPECT_EQ(BST_UNCHECKED, CheckState(box));

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    const struct {
        bool space;
        const wchar_t* property;
        int state;
        const wchar_t* seen;  // what the ControlEvent row made of P
    } clicks[] = {{false, L"yes", BST_CHECKED, L"yes!"},
                  {false, L"", BST_UNCHECKED, L"!"},
                  {true, L"yes", BST_CHECKED, L"yes!"},
                  {true, L"", BST_UNCHECKED, L"!"}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(click.seen)) + (click.space ? " space" : " click"));
        Click(box, click.space);
        EXPECT_EQ(click.state, CheckState(box));
        EXPECT_EQ(click.property, Property(L"P"));
        EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"SEEN") == click.seen; }));
        EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    }

    // Without a CheckBox row a checked box writes the empty text.
    Click(right);
    EXPECT_EQ(BST_CHECKED, CheckState(right));
    EXPECT_EQ(L"", Property(L"Q"));

    // The property drives the window.
    ChangeProperty(L"P", L"");
    EXPECT_EQ(BST_UNCHECKED, CheckState(box));
    ChangeProperty(L"P", L"anything");
    EXPECT_EQ(BST_CHECKED, CheckState(box));
}

TEST_F(CheckBoxTest, AClickWhileTheDialogIsBusyChangesNeitherTheBoxNorTheProperty) {
    AddOptions();
    OpenPackage(L"Options");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    NativeControl* box = Build(L"Box");
    ASSERT_NE(nullptr, box);
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    host_.busy = true;
    for (const wchar_t* value : {L"", L"yes"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        ChangeProperty(L"P", value);
        const int before = CheckState(box);
        Click(box);
        EXPECT_EQ(before, CheckState(box));
        EXPECT_EQ(value, Property(L"P"));
    }
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
    EXPECT_EQ(L"", Property(L"SEEN"));
}

TEST_F(CheckBoxTest, ASelectAllBoxFollowsTheCountsAndAsksTheListToCheckOrClearAll) {
    AddOptions();
    AddSelectAllMapping();
    OpenPackage(L"Options");
    LoadEventMappings(package_->Db());
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    CheckAllRecorder checkAll;
    checkAll.Subscribe(&dispatcher_);
    BuildAll(L"");
    ASSERT_EQ(3u, controls_.size());
    auto* box = static_cast<CheckBoxControl*>(controls_[0].get());
    auto* all = static_cast<CheckBoxControl*>(controls_[2].get());
    EXPECT_FALSE(box->IsSelectAllBox());
    EXPECT_TRUE(all->IsSelectAllBox());

    // The box follows its property until the first count arrives.
    ChangeProperty(L"A", L"all");
    EXPECT_EQ(BST_CHECKED, CheckState(all));
    const struct {
        int32_t checked;
        int32_t rows;
        int state;
    } counts[] = {{3, 3, BST_CHECKED}, {0, 3, BST_UNCHECKED}, {1, 3, BST_INDETERMINATE}, {0, 0, BST_CHECKED},
                  {2, 3, BST_INDETERMINATE}};
    for (const auto& count : counts) {
        SCOPED_TRACE(testing::Message() << count.checked << " of " << count.rows);
        Event event(EventIds::TwAllItemsChecked);
        event.Param1 = count.checked;
        event.Param2 = count.rows;
        dispatcher_.Publish(event);
        EXPECT_EQ(count.state, CheckState(all));
    }
    EXPECT_TRUE(all->IsSelectAllDriven());
    ChangeProperty(L"A", L"");
    EXPECT_EQ(BST_INDETERMINATE, CheckState(all));

    // Three boxes in their three states, one of them on the right.
    ChangeProperty(L"P", L"yes");
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"checkbox-states")));

    // Clicks from indeterminate: checked (all items), then unchecked; each
    // asks the list.
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    Click(all);
    EXPECT_EQ(BST_CHECKED, CheckState(all));
    EXPECT_EQ(L"all", Property(L"A"));
    Click(all);
    EXPECT_EQ(BST_UNCHECKED, CheckState(all));
    EXPECT_EQ(L"", Property(L"A"));
    EXPECT_EQ((std::vector<int32_t>{1, 0}), checkAll.Values());
    // A plain box never asks.
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    Click(box);
    EXPECT_EQ((std::vector<int32_t>{1, 0}), checkAll.Values());
    EXPECT_TRUE(EventPublisher::JoinRunningThreads(5000));
    checkAll.Unsubscribe(&dispatcher_);
}

TEST_F(CheckBoxTest, AnImageBoxKeepsItsIconSizeAtEveryResolution) {
    ASSERT_TRUE(InsertDialog(*package_, L"Pictures", 200, 100, L"Pictured"));
    ASSERT_TRUE(InsertBinary(*package_, L"BoxIcon", MakeIconFile({{48, RGB(250, 200, 0)}})));
    // Icon with IconSize32 on a box larger than 48 pixels.
    ASSERT_TRUE(InsertControl(*package_, L"Pictures", L"Pictured", L"CheckBox", 10, 10, 70, 70, 0x480003, L"P",
                              L"BoxIcon"));
    OpenPackage(L"Pictures");
    ScopedFakeSystem fake;
    FakeSystem().dpi = 120;  // a push button would drop the size here
    auto* box = static_cast<CheckBoxControl*>(Build(L"Pictured"));
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, box->GetButtonIcon());
    EXPECT_EQ(32, IconSize(box->GetButtonIcon()).cx);
    EXPECT_EQ(L"", control_test::WindowText(box->GetWindow()));
    EXPECT_EQ(static_cast<DWORD>(BS_ICON), WindowTree::Describe(box->GetWindow()).style & (BS_ICON | BS_BITMAP));
}

TEST_F(CheckBoxTest, APropertyNameWithAQuoteStillFindsItsRow) {
    // MSI SQL has no escape for a quote: only a bound name finds this row.
    ASSERT_TRUE(InsertDialog(*package_, L"Quoted", 200, 60, L"Box"));
    ASSERT_TRUE(InsertControl(*package_, L"Quoted", L"Box", L"CheckBox", 10, 10, 150, 17, 0x3, L"it's", L"Quoted"));
    ASSERT_TRUE(package_->Insert(L"CheckBox", {L"Property", L"Value"}, {L"it's", L"on"}));
    OpenPackage(L"Quoted");
    MsiEventHandler session(package_->Db(), &dispatcher_);
    session.Subscribe(&dispatcher_);
    auto* box = static_cast<CheckBoxControl*>(Build(L"Box"));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(L"on", box->GetCheckBoxRow().GetValue());
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    Click(box);
    EXPECT_EQ(L"on", Property(L"it's"));
}
