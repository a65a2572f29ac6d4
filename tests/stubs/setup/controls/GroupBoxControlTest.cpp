// Plain group boxes built from real packages through the factory: the
// window, and which control conditions make one collapsible.
#include "stubs/setup/controls/GroupBoxControl.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/WindowTree.h"
#include <gtest/gtest.h>

using namespace controls_test;

namespace {

// Builds one dialog row of five group boxes in a scratch package, gives four of them a control
// condition, and checks each built window against its row. The package is filled first, then
// opened, then the conditions are loaded from its database, and only then is a control built and
// asked whether it collapses. Teardown loads the conditions again from a null database, after the
// base class has finished its own.
class GroupBoxTest : public PackageControlsTest {
protected:
    void TearDown() override {
        PackageControlsTest::TearDown();
        LoadControlConditions(nullptr);
    }
};

}  // namespace

TEST_F(GroupBoxTest, AFrameWithItsTextThatExpandAndCollapseConditionsMakeCollapsible) {
    ASSERT_TRUE(InsertDialog(*package_, L"Frames", 330, 110, L"Collapses"));
    const struct {
        const wchar_t* name;
        const wchar_t* action;  // null: no condition
        bool collapsible;
    } rows[] = {
        {L"Collapses", L"Collapse", true},
        {L"Expands", L"Expand", true},
        {L"Hides", L"Hide", false},
        {L"LowerCase", L"collapse", false},  // actions are compared exactly
        {L"Plain", nullptr, false},
    };
    // The key spans all four columns, so one control could have several conditions; here each has
    // one at most.
    ASSERT_TRUE(package_->Execute(L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` "
                                  L"CHAR(50) NOT NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL "
                                  L"PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)"));
    // Boxes 60 wide at a step of 65 start at 5, 70, 135, 200 and 265; the last ends at 325, inside
    // the dialog's 330.
    int x = 5;
    for (const auto& row : rows) {
        ASSERT_TRUE(InsertControl(*package_, L"Frames", row.name, L"GroupBox", x, 10, 60, 80, 0x3, nullptr,
                                  row.name));
        x += 65;
        if (row.action) {
            ASSERT_TRUE(package_->Insert(L"ControlCondition", {L"Dialog_", L"Control_", L"Action", L"Condition"},
                                         {L"Frames", row.name, row.action, L"SHOWN"}));
        }
    }
    OpenPackage(L"Frames");
    LoadControlConditions(package_->Db());
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        NativeControl* box = Build(row.name);
        ASSERT_NE(nullptr, box);
        const WindowInfo info = WindowTree::Describe(box->GetWindow());
        EXPECT_EQ(L"Button", info.className);
        // WS_CHILD, WS_CLIPSIBLINGS, WS_CLIPCHILDREN and BS_GROUPBOX. WS_VISIBLE is masked out, so
        // the check holds whether or not the box is shown yet.
        EXPECT_EQ(0x46000007u, info.style & ~WS_VISIBLE);
        EXPECT_EQ(static_cast<DWORD>(WS_EX_TRANSPARENT), info.exStyle & ~WS_EX_NOPARENTNOTIFY);
        EXPECT_EQ(row.name, info.text);
        EXPECT_EQ(row.collapsible, box->IsCollapsible());
    }
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"group-boxes")));
}
