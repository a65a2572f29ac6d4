/*
 * Checks the database adapter against a real installer session rather than a fake one. The fixture
 * supplies db_, session_ and folder_; the two collectors are the visitors that table reads call
 * back, and they keep what they were given for comparison. Tests that need feature states, target
 * paths or volumes first run the costing actions on session_, the same session that db_ reads.
 */
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/PackagePlatform.h"
#include "stubs/setup/eventsystem/TableCell.h"
#include "stubs/setup/eventsystem/TableCellVisitor.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "tests/stubs/setup/eventsystem/InstallerSessionFixture.h"

namespace {

class RowCollector : public TableRowVisitor {
public:
    explicit RowCollector(size_t stopAfter = 100) : stopAfter_(stopAfter) {}
    // The row is stored before the count is compared, so with stopAfter 1 the first row is kept
    // and the answer false ends the read.
    bool OnRow(const std::vector<std::wstring>& values) override {
        rows.push_back(values);
        return rows.size() < stopAfter_;
    }
    std::vector<std::vector<std::wstring>> rows;

private:
    size_t stopAfter_;
};

class CellCollector : public TableCellVisitor {
public:
    // Reads two cells without a size check, so it fits column lists of two or more names.
    bool OnRow(const std::vector<TableCell*>& cells) override {
        names.push_back(cells[0]->GetText());
        texts.push_back(cells[1]->GetText());
        // A cell without a stream is recorded as the single byte 0xFF, which keeps it apart from
        // an empty stream and from the streams expected below.
        streams.push_back(cells[1]->GetBinary() ? *cells[1]->GetBinary() : std::vector<uint8_t>{0xFF});
        return true;
    }
    std::vector<std::wstring> names;
    std::vector<std::wstring> texts;
    std::vector<std::vector<uint8_t>> streams;
};

using MsiDbSupportTest = InstallerSessionFixture;

}  // namespace

TEST_F(MsiDbSupportTest, ReadTableBindsValuesAndStopsWhenTheVisitorSaysSo) {
    // The list ends at nullptr, and its order sets the order of the values: Text comes before Key,
    // hence "quoted key", "it's" below.
    static const wchar_t* const kColumns[] = {L"Text", L"Key", nullptr};
    RowCollector quoted;
    // The apostrophe would end a quoted SQL literal; bound to the question mark it is plain data.
    ASSERT_TRUE(db_->ReadTable(L"UIText", kColumns, nullptr, L"`Key` = ?", &quoted, QueryParameters{L"it's"}));
    ASSERT_EQ(1u, quoted.rows.size());
    EXPECT_EQ((std::vector<std::wstring>{L"quoted key", L"it's"}), quoted.rows[0]);

    static const wchar_t* const kOrder[] = {L"Key", nullptr};
    RowCollector first(1);
    // A read that the visitor cut short still counts as a success.
    EXPECT_TRUE(db_->ReadTable(L"UIText", kColumns, kOrder, nullptr, &first));
    EXPECT_EQ(1u, first.rows.size());

    RowCollector none;
    // ReadTable fails on a missing table, while ReadTableCells further down answers true and
    // delivers no rows.
    EXPECT_FALSE(db_->ReadTable(L"NoSuchTable", kColumns, nullptr, nullptr, &none));
    EXPECT_EQ(L"quoted key", db_->GetUiText(L"it's"));
    EXPECT_EQ(L"", db_->GetUiText(L"Missing"));
}

TEST_F(MsiDbSupportTest, ReadTableCellsPointsEachStreamCellAtItsRowsStream) {
    static const wchar_t* const kColumns[] = {L"Name", L"Data", nullptr};
    static const wchar_t* const kOrder[] = {L"Name", nullptr};
    CellCollector cells;
    EXPECT_TRUE(db_->ReadTableCells(L"Binary", kColumns, kOrder, nullptr, &cells));
    EXPECT_EQ((std::vector<std::wstring>{L"One", L"Two"}), cells.names);
    EXPECT_EQ((std::vector<std::wstring>{L"", L""}), cells.texts);
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{1, 2, 3}, {9, 8}}), cells.streams);

    static const wchar_t* const kUiColumns[] = {L"Key", L"Text", nullptr};
    CellCollector none;
    EXPECT_TRUE(db_->ReadTableCells(L"NoSuchTable", kUiColumns, nullptr, nullptr, &none));
    EXPECT_TRUE(none.names.empty());
}

TEST_F(MsiDbSupportTest, PropertiesAndConditions) {
    EXPECT_FALSE(db_->SetProperty(L"", L"value"));
    EXPECT_TRUE(db_->SetProperty(L"TW_TEST", L"42"));
    EXPECT_EQ(L"42", db_->GetProperty(L"TW_TEST"));
    EXPECT_EQ(L"Tw Test Product", db_->GetProperty(L"ProductName"));
    EXPECT_FALSE(db_->IsInstalled());

    const struct {
        const wchar_t* condition;
        bool expected;
    } cases[] = {
        {L"", true}, {L"TW_TEST = \"42\"", true}, {L"TW_TEST = \"41\"", false}, {L"((", false},
    };
    // With TW_TEST at 42, the empty condition holds, the comparison with "41" does not, and the
    // malformed "((" counts as false instead of raising an error.
    for (const auto& c : cases) EXPECT_EQ(c.expected, db_->EvaluateCondition(c.condition)) << c.condition;
    EXPECT_EQ(L"v=42", db_->FormatText(L"v=[TW_TEST]"));
}

TEST_F(MsiDbSupportTest, FeatureStatesCostsAndTargetPathsAfterCosting) {
    // The installer knows feature states and target paths only after costing, and it requires
    // these three actions in this order.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"CostInitialize"));
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"FileCost"));
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"CostFinalize"));

    // 99 is no install state, so finding it unchanged after the failed call shows that the output
    // was left alone.
    int installed = 99;
    int action = 99;
    EXPECT_FALSE(db_->GetFeatureState(L"NoSuchFeature", installed, action));
    EXPECT_EQ(99, installed);
    ASSERT_TRUE(db_->GetFeatureState(L"Main", installed, action));
    EXPECT_EQ(INSTALLSTATE_LOCAL, action);
    EXPECT_TRUE(db_->SetFeatureState(L"Main", INSTALLSTATE_ABSENT));
    ASSERT_TRUE(db_->GetFeatureState(L"Main", installed, action));
    EXPECT_EQ(INSTALLSTATE_ABSENT, action);
    int states = 0;
    EXPECT_TRUE(db_->GetFeatureValidStates(L"Main", states));
    // The answer is a bit mask with one bit per install state: INSTALLSTATE_LOCAL is 3, so its bit
    // is 1 << 3 = 8.
    EXPECT_NE(0, states & (1 << INSTALLSTATE_LOCAL));

    // The package's feature has no files: its cost is 0; unknown features give 0.
    EXPECT_EQ(0, db_->GetFeatureCost(L"Main", 0));
    EXPECT_EQ(0, db_->GetFeatureCost(L"NoSuchFeature", 0));
    EXPECT_TRUE(db_->SetInstallLevel(1));

    const std::wstring target = folder_.File(L"target");
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    EXPECT_TRUE(db_->SetTargetPath(L"INSTALLDIR", target));
    // The path was passed without a final backslash; the installer adds one to directory
    // properties.
    EXPECT_EQ(target + L"\\", db_->GetProperty(L"INSTALLDIR"));
    EXPECT_FALSE(db_->SetTargetPath(L"NoSuchFolder", target));
}

TEST_F(MsiDbSupportTest, VolumesListEveryFixedDriveOnceAndNoOtherType) {
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"CostInitialize"));
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, L"CostFinalize"));
    std::vector<VolumeInfo> volumes;
    EXPECT_TRUE(db_->GetVolumes(volumes, VolumeFixed, 1));
    ASSERT_FALSE(volumes.empty());
    std::set<std::wstring> names;
    bool sawC = false;
    for (const VolumeInfo& v : volumes) {
        EXPECT_EQ(DRIVE_FIXED, v.driveType) << v.name;
        // insert reports false in second for a name already in the set, which exposes a drive
        // listed twice.
        EXPECT_TRUE(names.insert(v.name).second) << "listed twice: " << v.name;
        // Names have the form "C:", not "C:\".
        EXPECT_NE(L'\\', v.name.back());
        if (v.name == L"C:" || v.name == L"c:") {
            sawC = true;
            EXPECT_GT(v.totalBytes, 0u);
        }
    }
    EXPECT_TRUE(sawC);
    EXPECT_GE(db_->GetTotalRequiredSpace(), 0);

    std::vector<VolumeInfo> cdroms;
    EXPECT_TRUE(db_->GetVolumes(cdroms, VolumeCdRom, 0));
    // A machine without such a drive gives an empty list, and the loop then checks nothing.
    for (const VolumeInfo& v : cdroms) EXPECT_EQ(DRIVE_CDROM, v.driveType);
}

TEST_F(MsiDbSupportTest, ComponentDirectoriesSkipHiddenComponents) {
    std::set<std::wstring> directories;
    db_->GetComponentDirectories(directories);
    EXPECT_EQ((std::set<std::wstring>{L"INSTALLDIR"}), directories);
}

TEST_F(MsiDbSupportTest, PlatformErrorTextsAndSetupOptions) {
    EXPECT_EQ(PlatformX86, db_->GetPackagePlatform());
    EXPECT_EQ(L"Action start [Time]: [1].", db_->GetErrorText(14));
    EXPECT_EQ(L"", db_->GetErrorText(9999));
    EXPECT_EQ(nullptr, db_->GetSetupOptions());
    // A made-up address: the test compares the pointer and does not follow it.
    SetupOptions* options = reinterpret_cast<SetupOptions*>(0x1234);
    db_->SetSetupOptions(options);
    EXPECT_EQ(options, db_->GetSetupOptions());
    // Attaching the handle already in use must succeed and leave the session and the platform
    // readable.
    EXPECT_NE(0u, db_->Attach(session_));
    EXPECT_EQ(session_, db_->GetSessionHandle());
    EXPECT_EQ(PlatformX86, db_->GetPackagePlatform());
}
