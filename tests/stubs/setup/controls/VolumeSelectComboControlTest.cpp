// VolumeSelectCombo rows built through the factory on a test dialog: the
// drive roots of the selected kinds, the entry the property names, a choice
// by keyboard that stores the root, the busy dialog, and the attribute table.
#include "stubs/setup/controls/VolumeSelectComboControl.h"
#include "platform/core/ListLogicalDrives.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"
#include <gtest/gtest.h>

using namespace controls_test;
using control_test::SessionStandIn;

namespace {

// Reads the texts back from the window itself, so the tests compare what the user would see.
// CB_GETLBTEXT takes no buffer length: each entry must fit in MAX_PATH characters with its
// terminator. A count of CB_ERR (-1) skips the loop and gives an empty list.
std::vector<std::wstring> Entries(HWND combo) {
    std::vector<std::wstring> entries;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t buffer[MAX_PATH] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
        entries.push_back(buffer);
    }
    return entries;
}

// CB_ERR (-1) when nothing is selected, so check for that before casting the result to an index.
int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

class VolumeSelectComboTest : public PackageControlsTest {
protected:
    std::wstring Property(const wchar_t* name) { return package_->Db()->GetProperty(name); }
};

}  // namespace

// Each bit is tried alone against its own type or a wrong one. 0x3B0000 is 0x3F0000 without
// 0x40000, so a remote drive stays hidden although the other five bits are set. 0x400000 lies just
// above the range and selects nothing.
TEST(VolumeSelectComboRulesTest, AttributesSelectDriveTypes) {
    const struct {
        uint32_t attributes;
        UINT type;
        bool shown;
    } rows[] = {
        {0x10000, DRIVE_REMOVABLE, true},  {0x200000, DRIVE_REMOVABLE, true}, {0x20000, DRIVE_REMOVABLE, false},
        {0x20000, DRIVE_FIXED, true},      {0x10000, DRIVE_FIXED, false},     {0x40000, DRIVE_REMOTE, true},
        {0x3B0000, DRIVE_REMOTE, false},   {0x80000, DRIVE_CDROM, true},      {0x100000, DRIVE_RAMDISK, true},
        {0x3F0000, DRIVE_UNKNOWN, false},  {0x3F0000, DRIVE_NO_ROOT_DIR, false}, {0x400000, DRIVE_FIXED, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.shown, VolumeSelectComboControl::SelectsDriveType(row.attributes, row.type))
            << std::hex << row.attributes << " type " << row.type;
    }
}

TEST_F(VolumeSelectComboTest, ThePropertysDriveIsShownAndAChoiceStoresItsRoot) {
    ASSERT_TRUE(InsertDialog(*package_, L"Volumes", 220, 80, L"Fixed"));
    ASSERT_TRUE(InsertControl(*package_, L"Volumes", L"Fixed", L"VolumeSelectCombo", 10, 10, 120, 80, 0x20003, L"VOLP",
                              nullptr, L"Empty"));
    ASSERT_TRUE(InsertControl(*package_, L"Volumes", L"Empty", L"VolumeSelectCombo", 10, 40, 120, 80, 0x20003,
                              L"NOVOL", nullptr));
    ASSERT_TRUE(package_->SetProperty(L"VOLP", L"C:"));
    OpenPackage(L"Volumes");
    SessionStandIn session(&dispatcher_, package_->Db());
    NativeControl* fixed = Build(L"Fixed");
    NativeControl* empty = Build(L"Empty");
    ASSERT_NE(nullptr, fixed);
    ASSERT_NE(nullptr, empty);
    HWND combo = fixed->GetWindow();

    const WindowInfo info = WindowTree::Describe(combo);
    EXPECT_EQ(L"ComboBox", info.className);
    // CBS_DROPDOWNLIST is 3, both low bits set; CBS_SIMPLE (1) and CBS_DROPDOWN (2) would each
    // fail under this mask.
    EXPECT_EQ(static_cast<DWORD>(CBS_DROPDOWNLIST), info.style & 0x3);
    // The fixed drives in the system's order: C:\ and Z:\ under Wine.
    std::vector<std::wstring> fixedRoots;
    std::vector<std::wstring> drives;
    ASSERT_TRUE(ListLogicalDrives(drives));
    for (const std::wstring& root : drives) {
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED)
            fixedRoots.push_back(root);
    }
    EXPECT_EQ(fixedRoots, Entries(combo));
    if (RunningUnderWine()) {
        EXPECT_EQ((std::vector<std::wstring>{L"C:\\", L"Z:\\"}), Entries(combo));
    }
    // "C:" selects the entry C:\; an empty property selects nothing.
    ASSERT_GE(Selection(combo), 0);
    EXPECT_EQ(L"C:\\", Entries(combo)[static_cast<size_t>(Selection(combo))]);
    EXPECT_EQ(CB_ERR, Selection(empty->GetWindow()));
    // Showing the initial selection must not count as a choice; the counts of 1 further down rely
    // on starting from zero here.
    EXPECT_EQ(0u, session.Count(EventIds::SetProperty));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"volumeselectcombo")));

    // Down chooses the next root, which goes into the property as it is.
    ASSERT_GE(Entries(combo).size(), 2u);
    // Needs a fixed drive listed after C:\. Under Wine the selection is 0, so this reads entry 1,
    // Z:\.
    const std::wstring next = Entries(combo)[static_cast<size_t>(Selection(combo)) + 1];
    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // The key press goes to the window with the focus, so the combo must have it first.
    SetFocus(combo);
    ASSERT_TRUE(UiDriver::PressKey(VK_DOWN));
    EXPECT_TRUE(control_test::PumpUntil([&] { return Property(L"VOLP") == next; }));
    if (RunningUnderWine()) {
        EXPECT_EQ(L"Z:\\", Property(L"VOLP"));
    }
    // One key press makes exactly one SetProperty event.
    EXPECT_EQ(1u, session.Count(EventIds::SetProperty));

    // A busy dialog takes no choice: the property's entry comes back.
    host_.busy = true;
    ASSERT_TRUE(UiDriver::PressKey(VK_UP));
    // Nothing is expected to change, so there is no condition to wait for, only a fixed time. The
    // key must be handled before busy is cleared, or it would count as an ordinary choice.
    PumpMessagesFor(300);
    host_.busy = false;
    EXPECT_EQ(1u, session.Count(EventIds::SetProperty));
    EXPECT_EQ(next, Property(L"VOLP"));
    EXPECT_EQ(next, Entries(combo)[static_cast<size_t>(Selection(combo))]);

    // A property set elsewhere moves the selection.
    ASSERT_TRUE(package_->Db()->SetProperty(L"VOLP", L"c:\\"));
    dispatcher_.Publish(Event(EventIds::TwPropertyChanged, L"VOLP"));
    EXPECT_EQ(L"C:\\", Entries(combo)[static_cast<size_t>(Selection(combo))]);
}
