// VolumeCostList rows built through the factory on a test dialog: the
// columns from UIText and the text's widths, the machine's fixed volumes,
// rows from a fake volume query (short of space: selected, group 0), sorting
// by header clicks kept over TwRefreshCost, rows that ignore clicks and keys,
// and the pure rules (difference, group, texts).
#include "stubs/setup/controls/VolumeCostListControl.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "tests/stubs/setup/controls/ControlsTestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "tests/support/WineCheck.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace controls_test;
using control_test::WindowValue;

namespace {

constexpr uint64_t kMiB = 1024ull * 1024;
constexpr uint64_t kGiB = 1024ull * kMiB;

VolumeInfo Volume(const wchar_t* name, uint64_t total, uint64_t free, int32_t cost) {
    VolumeInfo volume;
    volume.name = name;
    volume.totalBytes = total;
    volume.freeBytes = free;
    volume.cost = cost;
    volume.driveType = DRIVE_FIXED;
    return volume;
}

// The session's answers, but the volumes a test chooses.
class FakeVolumesDb : public ForwardingDbSupport {
public:
    using ForwardingDbSupport::ForwardingDbSupport;
    bool GetVolumes(std::vector<VolumeInfo>& volumes, uint32_t attributes, int rollback) override {
        ++volumeQueries;
        askedAttributes = attributes;
        volumes.insert(volumes.end(), fakeVolumes.begin(), fakeVolumes.end());
        return true;
    }
    std::vector<VolumeInfo> fakeVolumes;
    std::atomic<int> volumeQueries{0};
    uint32_t askedAttributes = 0;
};

std::wstring CellText(HWND list, int row, int column) {
    wchar_t buffer[256] = {};
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buffer;
}

std::vector<std::wstring> Column(HWND list, int column) {
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        texts.push_back(CellText(list, row, column));
    return texts;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        if (SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED)
            rows.push_back(row);
    }
    return rows;
}

struct HeaderItem {
    std::wstring text;
    int format;
    int image;
};

std::vector<HeaderItem> HeaderItems(HWND list) {
    HWND header = ListView_GetHeader(list);
    std::vector<HeaderItem> items;
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t buffer[128] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
        item.pszText = buffer;
        item.cchTextMax = 128;
        SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        items.push_back(HeaderItem{buffer, item.fmt, item.iImage});
    }
    return items;
}

POINT HeaderCentre(HWND list, int column) {
    HWND header = ListView_GetHeader(list);
    RECT rect = {};
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rect));
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(header, &point);
    return point;
}

POINT RowPoint(HWND list, int row) {
    RECT rect = {};
    rect.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    POINT point = {rect.left + 20, (rect.top + rect.bottom) / 2};
    ClientToScreen(list, &point);
    return point;
}

int GroupIdOf(VolumeCostListControl& control, int row) {
    NMLVDISPINFOW info = {};
    info.hdr.hwndFrom = control.GetWindow();
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_GROUPID;
    info.item.iItem = row;
    info.item.iGroupId = -7;
    control.OnGetDispInfo(info);
    return info.item.iGroupId;
}

class VolumeCostListTest : public PackageControlsTest {
protected:
    void AddUiTexts() {
        ASSERT_TRUE(package_->Execute(
            L"CREATE TABLE `UIText` (`Key` CHAR(72) NOT NULL, `Text` CHAR(255) LOCALIZABLE PRIMARY KEY `Key`)"));
        const wchar_t* const rows[][2] = {
            {L"VolumeCostVolume", L"Volume"},        {L"VolumeCostSize", L"Disk Size"},
            {L"VolumeCostAvailable", L"Available"},  {L"VolumeCostRequired", L"Required"},
            {L"VolumeCostDifference", L"Difference"}, {L"VolumeCostBadGroup", L"Short of space"},
            {L"VolumeCostDrivesGroup", L"Receiving files"}, {L"VolumeCostOthersGroup", L"Others"},
        };
        for (const auto& row : rows)
            ASSERT_TRUE(package_->Insert(L"UIText", {L"Key", L"Text"}, {row[0], row[1]}));
    }
    // The dialog with one list (fixed volumes) of the given column widths.
    void OpenList(const wchar_t* widths, int attributes = 0x20003) {
        AddUiTexts();
        ASSERT_TRUE(InsertDialog(*package_, L"Costs", 330, 130, L"List"));
        ASSERT_TRUE(InsertControl(*package_, L"Costs", L"List", L"VolumeCostList", 10, 10, 310, 110, attributes,
                                  nullptr, widths));
        OpenPackage(L"Costs");
    }
    // The fake volumes in place of the session's (before Build).
    void UseFakeVolumes(std::vector<VolumeInfo> volumes) {
        fakeDb_ = std::make_unique<FakeVolumesDb>(package_->Db());
        fakeDb_->fakeVolumes = std::move(volumes);
        fakeDb_->properties[L"CostingComplete"] = L"1";
        host_.dbSupport = fakeDb_.get();
    }
    VolumeCostListControl* BuildList() {
        NativeControl* control = Build(L"List");
        EXPECT_NE(nullptr, control);
        return dynamic_cast<VolumeCostListControl*>(control);
    }
    // A publication on another thread, as the publisher does, while this
    // thread serves the list's messages.
    void PublishOnPublisherThread(const Event& event) {
        std::atomic<bool> done{false};
        std::thread publisher([this, &done, event] {
            dispatcher_.Publish(event);
            done = true;
        });
        const bool finished = control_test::PumpUntil([&done] { return done.load(); });
        publisher.join();
        ASSERT_TRUE(finished);
    }
    void Load() { PublishOnPublisherThread(Event(EventIds::TwDdxLoad, WindowValue(dialog_))); }

    // The mouse leaves the dialog: later tests read hover colours.
    void TearDown() override {
        UiDriver::MoveTo(POINT{1200, 1000});
        PackageControlsTest::TearDown();
    }

    std::unique_ptr<FakeVolumesDb> fakeDb_;
};

}  // namespace

TEST(VolumeCostListRulesTest, DifferenceGroupAndTexts) {
    const struct {
        const char* what;
        VolumeInfo volume;
        int64_t difference;
        int group;
        const wchar_t* texts[5];
    } rows[] = {
        {"nothing known", Volume(L"a:", 0, 0, 0), 0, 2, {L"A:", L"", L"", L"", L""}},
        {"no files here", Volume(L"z:", 4 * kGiB, 500 * kMiB, 0), 512000, 2,
         {L"Z:", L"4 GB", L"500 MB", L"0 KB", L"500 MB"}},
        {"receiving files", Volume(L"c:", 40 * kGiB, 2 * kGiB, 1024000), 2097152 - 512000, 1,
         {L"C:", L"40 GB", L"2 GB", L"500 MB", L"1.51 GB"}},
        // Unsigned, the difference would wrap and the volume would not count
        // as short.
        {"short of space", Volume(L"q:", 10 * kMiB, kMiB, 4096), -1024, 0,
         {L"Q:", L"10 MB", L"1 MB", L"2 MB", L"-1 MB"}},
        {"all of it", Volume(L"d:", kMiB, 1024, 3), 0, 1, {L"D:", L"1 MB", L"1 KB", L"1 KB", L"0 KB"}},
        {"a removal frees space", Volume(L"e:", kMiB, 1024, -2048), 1025, 2,
         {L"E:", L"1 MB", L"1 KB", L"-1 MB", L"1 MB"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.difference, VolumeCostListControl::Difference(row.volume));
        EXPECT_EQ(row.group, VolumeCostListControl::GroupOf(row.volume));
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(row.texts[column], VolumeCostListControl::ColumnText(row.volume, column)) << "column " << column;
    }
}

TEST_F(VolumeCostListTest, TheMachinesFixedVolumesUnderUiTextTitlesWithoutTheWidthZeroColumn) {
    OpenList(L"{60}{60}{0}{60}{70}");
    VolumeCostListControl* control = BuildList();
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    Load();

    const WindowInfo info = WindowTree::Describe(list);
    EXPECT_EQ(L"SysListView32", info.className);
    EXPECT_EQ(L"VolumeCostList", info.text);
    // Sorted by text unless Sorted; several rows may show selected.
    const DWORD wanted = LVS_REPORT | LVS_SORTASCENDING | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | WS_TABSTOP;
    EXPECT_EQ(wanted, info.style & (wanted | LVS_SINGLESEL)) << std::hex << info.style;
    EXPECT_EQ(LVS_EX_FULLROWSELECT, SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    // C:\ (the prefix) and Z:\ (the host's root) are both fixed drives under Wine.
    const std::vector<std::wstring> volumes = Column(list, 0);
    if (RunningUnderWine()) {
        EXPECT_EQ((std::vector<std::wstring>{L"C:", L"Z:"}), volumes);
    } else {
        EXPECT_FALSE(volumes.empty());
    }

    // Available (width 0) is left out; the later columns keep their texts.
    const std::vector<HeaderItem> headers = HeaderItems(list);
    ASSERT_EQ(4u, headers.size());
    const wchar_t* const titles[] = {L"Volume", L"Disk Size", L"Required", L"Difference"};
    const int kinds[] = {0, 1, 3, 4};
    const int widths[] = {60, 60, 60, 70};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(titles[column], headers[static_cast<size_t>(column)].text);
        LVCOLUMNW item = {};
        item.mask = LVCF_WIDTH;
        ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(widths[column], item.cx) << column;
    }
    VolumeInfo first;
    ASSERT_TRUE(control->FindRecord(0, first));
    for (int row = 0; row < static_cast<int>(volumes.size()); ++row) {
        if (volumes[static_cast<size_t>(row)] != VolumeCostListControl::ColumnText(first, 0))
            continue;
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(VolumeCostListControl::ColumnText(first, kinds[column]), CellText(list, row, column)) << column;
    }
    // The first load marks the volume column ascending.
    EXPECT_NE(0, headers[0].format & HDF_IMAGE);
    EXPECT_EQ(0, headers[0].image);

    // Nothing is installed here: every volume is in the others' group.
    for (int row = 0; row < static_cast<int>(volumes.size()); ++row)
        EXPECT_EQ(VolumeCostListControl::kGroupOthers, GroupIdOf(*control, row)) << row;
    // Wine takes the groups (it draws no group view: the ids are read
    // through OnGetDispInfo above).
    EXPECT_TRUE(control->IsGroupViewOn());

    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"volumecostlist-machine")));
}

TEST_F(VolumeCostListTest, RowsFromTheVolumeQuerySortByHeaderClicksKeptOverARefresh) {
    OpenList(L"{40}{60}{60}{60}{70}");
    UseFakeVolumes({Volume(L"c:", 40 * kGiB, 2 * kGiB, 1024000), Volume(L"z:", 4 * kGiB, 500 * kMiB, 0),
                    Volume(L"q:", 10 * kMiB, kMiB, 4096)});
    VolumeCostListControl* control = BuildList();
    ASSERT_NE(nullptr, control);
    HWND list = control->GetWindow();
    Load();

    EXPECT_EQ(1, fakeDb_->volumeQueries.load());
    EXPECT_EQ(0x20003u, fakeDb_->askedAttributes);
    EXPECT_EQ((std::vector<std::wstring>{L"C:", L"Q:", L"Z:"}), Column(list, 0));
    // Only the volume short of space (-1024 KB) is selected, and it is the
    // short group's.
    EXPECT_EQ(std::vector<int>{1}, SelectedRows(list));
    EXPECT_EQ(L"-1 MB", CellText(list, 1, 4));
    const int groups[] = {VolumeCostListControl::kGroupReceiving, VolumeCostListControl::kGroupShort,
                          VolumeCostListControl::kGroupOthers};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(groups[row], GroupIdOf(*control, row)) << row;

    ASSERT_TRUE(UiDriver::Activate(dialog_));
    // Available ascending by the numbers: 1 MB, 500 MB, 2 GB (the texts'
    // leading integers would put 2 GB before 500 MB).
    ASSERT_TRUE(UiDriver::ClickAt(HeaderCentre(list, 2)));
    ASSERT_TRUE(control_test::PumpUntil([control] { return control->GetSortColumn() == 2; }));
    EXPECT_EQ((std::vector<std::wstring>{L"Q:", L"Z:", L"C:"}), Column(list, 0));
    std::vector<HeaderItem> headers = HeaderItems(list);
    EXPECT_EQ(0, headers[0].format & HDF_IMAGE);
    EXPECT_NE(0, headers[2].format & HDF_IMAGE);
    EXPECT_EQ(0, headers[2].image);

    // Required twice: descending, with the downward mark.
    ASSERT_TRUE(UiDriver::ClickAt(HeaderCentre(list, 3)));
    ASSERT_TRUE(control_test::PumpUntil([control] { return control->GetSortColumn() == 3; }));
    PumpMessagesFor(600);  // no double click with the next one
    ASSERT_TRUE(UiDriver::ClickAt(HeaderCentre(list, 3)));
    ASSERT_TRUE(control_test::PumpUntil([control] { return control->GetSortDirection() == -1; }));
    EXPECT_EQ((std::vector<std::wstring>{L"C:", L"Q:", L"Z:"}), Column(list, 0));
    headers = HeaderItems(list);
    EXPECT_EQ(0, headers[2].format & HDF_IMAGE);
    EXPECT_NE(0, headers[3].format & HDF_IMAGE);
    EXPECT_EQ(1, headers[3].image);

    // Z: now needs 1 GB of its 500 MB: the refresh reads the volumes again
    // and keeps the sort.
    fakeDb_->fakeVolumes[1].cost = 2 * 1024 * 1024;
    PublishOnPublisherThread(Event(EventIds::TwPropertyChanged, L"TwRefreshCost"));
    EXPECT_EQ(2, fakeDb_->volumeQueries.load());
    EXPECT_EQ((std::vector<std::wstring>{L"Z:", L"C:", L"Q:"}), Column(list, 0));
    EXPECT_EQ(L"1 GB", CellText(list, 0, 3));
    EXPECT_EQ((std::vector<int>{0, 2}), SelectedRows(list));
    headers = HeaderItems(list);
    EXPECT_NE(0, headers[3].format & HDF_IMAGE);
    EXPECT_EQ(1, headers[3].image);
    EXPECT_EQ(3, control->GetSortColumn());
    EXPECT_EQ(-1, control->GetSortDirection());
    // A name differing in letter case is another property.
    PublishOnPublisherThread(Event(EventIds::TwPropertyChanged, L"twrefreshcost"));
    EXPECT_EQ(2, fakeDb_->volumeQueries.load());

    // Clicks, keys and selections from outside change nothing.
    SetFocus(list);
    ASSERT_TRUE(UiDriver::ClickAt(RowPoint(list, 1)));
    ASSERT_TRUE(UiDriver::PressKey(VK_DOWN));
    ASSERT_TRUE(UiDriver::ClickAt(RowPoint(list, 2)));
    PumpMessagesFor(200);
    EXPECT_EQ((std::vector<int>{0, 2}), SelectedRows(list));
    LVITEMW state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ((std::vector<int>{0, 2}), SelectedRows(list));

    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessagesFor(100);
    EXPECT_TRUE(SaveWholeWindowPng(dialog_, ShotPath(L"volumecostlist-sorted")));
}
