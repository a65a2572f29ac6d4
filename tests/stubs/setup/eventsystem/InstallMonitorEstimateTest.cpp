/*
 * Builds small installer packages, opens them as real sessions and checks the progress total that
 * InstallMonitor works out from their tables. OpenPackage writes the package, opens it and runs
 * the costing actions. A test then hands the session and the dispatcher to a monitor, which
 * estimates on its own thread through Start or on the caller's through Estimate. Action events are
 * fed to the monitor by hand: PublishedTotal sends ExecuteAction and reads the total from a
 * recorder. The estimate has to be over by then, because a start that comes earlier is only
 * queued.
 */
#include "stubs/setup/eventsystem/InstallMonitor.h"

#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

#include <gtest/gtest.h>
#include <msiquery.h>
#include <string>
#include <vector>

namespace {

// One row for the TwGlobalProgress table. OpenPackage gives every row the count flags "0" and
// leaves the remaining columns null.
struct CostRow {
    const wchar_t* name;
    const wchar_t* unit;
    const wchar_t* countTable;
};

// The minimal tree: ExecuteAction (UI sequence 1300) runs InstallInitialize,
// InstallFiles, InstallExecute and InstallFinalize over three files of 2048,
// 4096 and 1000 bytes in the component being installed.
class InstallMonitorEstimateTest : public ::testing::Test {
protected:
    // Runs after a fatal failure in the test body too, so the session may never have been opened;
    // it is closed before folder_ and the package in it are destroyed.
    void TearDown() override {
        if (session_)
            MsiCloseHandle(session_);
    }

    // withUpgrade: RemoveExistingProducts before InstallInitialize and two
    // Upgrade rows, OLDPRODUCTS (removes) and DETECTED (detection only).
    void OpenPackage(const std::vector<CostRow>& costRows, bool withUpgrade = false) {
        // The name is fixed, so a second call in the same test writes to the same path; the
        // session from the first call has to be closed before.
        const std::wstring path = folder_.File(L"estimate.msi");
        {
            // The block ends the builder's life before MsiOpenPackageW opens the file it wrote.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            // Wine's DELETE without WHERE leaves every other row: one row at a time.
            for (const wchar_t* action :
                 {L"CostInitialize", L"FileCost", L"CostFinalize", L"InstallValidate", L"InstallInitialize",
                  L"ProcessComponents", L"CreateFolders", L"RegisterProduct", L"PublishFeatures", L"PublishProduct",
                  L"InstallFinalize"})
                ASSERT_TRUE(builder.Execute(L"DELETE FROM `InstallExecuteSequence` WHERE `Action` = ?", {action}));
            // InstallFiles lies between InstallInitialize and InstallExecute, so it is counted
            // twice: once while the script is written, and once as the copying done under
            // InstallExecute.
            const std::pair<const wchar_t*, int> kActions[] = {
                {L"InstallInitialize", 1500}, {L"InstallFiles", 4000}, {L"InstallExecute", 6500},
                {L"InstallFinalize", 6600}};
            for (const auto& action : kActions)
                ASSERT_TRUE(builder.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"},
                                           {action.first, action.second}));
            ASSERT_TRUE(builder.Execute(
                L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` "
                L"CHAR(255) NOT NULL, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), "
                L"`Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)"));
            // The sizes add up to 7144 bytes, which is 6 whole units of 1024. The expected totals
            // rest on this and on the number of files, so a change here changes them all.
            const std::pair<const wchar_t*, int> kFiles[] = {{L"a.bin", 2048}, {L"b.bin", 4096}, {L"c.bin", 1000}};
            int sequence = 1;
            for (const auto& file : kFiles)
                ASSERT_TRUE(builder.Insert(L"File", {L"File", L"Component_", L"FileName", L"FileSize", L"Sequence"},
                                           {file.first, L"MainComp", file.first, file.second, sequence++}));
            if (withUpgrade) {
                ASSERT_TRUE(builder.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"},
                                           {L"RemoveExistingProducts", 1450}));
                ASSERT_TRUE(builder.Execute(
                    L"CREATE TABLE `Upgrade` (`UpgradeCode` CHAR(38) NOT NULL, `VersionMin` CHAR(20), `VersionMax` "
                    L"CHAR(20), `Language` CHAR(255), `Attributes` LONG NOT NULL, `Remove` CHAR(255), "
                    L"`ActionProperty` CHAR(72) NOT NULL PRIMARY KEY `UpgradeCode`, `Attributes`)"));
                // Both rows have the same UpgradeCode; they can coexist because Attributes is part
                // of the primary key.
                ASSERT_TRUE(builder.Insert(L"Upgrade", {L"UpgradeCode", L"Attributes", L"ActionProperty"},
                                           {L"{1D9C0B6E-57A2-4C1B-8E4F-6A7B8C9D0E1F}", 0, L"OLDPRODUCTS"}));
                ASSERT_TRUE(builder.Insert(L"Upgrade", {L"UpgradeCode", L"Attributes", L"ActionProperty"},
                                           {L"{1D9C0B6E-57A2-4C1B-8E4F-6A7B8C9D0E1F}", 2, L"DETECTED"}));
            }
            // With no rows the table is not even created, so the monitor has to manage with its
            // built-in costs.
            if (!costRows.empty()) {
                ASSERT_TRUE(builder.Execute(
                    L"CREATE TABLE `TwGlobalProgress` (`ActionName` CHAR(72) NOT NULL, `ActionUnit` CHAR(72), "
                    L"`ActionCountTable` CHAR(72), `ActionCountFlags` CHAR(20), `TableFeatColumn` CHAR(72), "
                    L"`TableColumn` CHAR(72), `TableColumnValue` CHAR(72) PRIMARY KEY `ActionName`)"));
                for (const CostRow& row : costRows)
                    ASSERT_TRUE(builder.Insert(L"TwGlobalProgress",
                                               {L"ActionName", L"ActionUnit", L"ActionCountTable", L"ActionCountFlags"},
                                               {row.name, row.unit, row.countTable, L"0"}));
            }
            ASSERT_TRUE(builder.Finish());
        }
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        // The component states that the estimate asks for exist after costing.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, action)) << action;
    }

    // The total that the first action message publishes.
    uint64_t PublishedTotal(InstallMonitor& monitor) {
        // The recorder exists only during this call, so a total published before it would be
        // missed and end in the failure below.
        EventIdRecorder totals(dispatcher_, {EventIds::GlobalProgressTotal}, false);
        monitor.OnEvent(Event(EventIds::ActionStarted, L"ExecuteAction"));
        if (totals.events.size() != 1) {
            ADD_FAILURE() << "5041 published " << totals.events.size() << " times";
            return 0;
        }
        // The total is split into a high half in Param1 and a low half in Param2. Going through
        // uint32_t keeps a low half with its top bit set from being sign-extended over the high
        // half.
        const Event& total = totals.events[0];
        return (static_cast<uint64_t>(static_cast<uint32_t>(total.Param1)) << 32) |
               static_cast<uint32_t>(total.Param2);
    }

    ScratchFolder folder_;
    // Zero means that no session is open; TearDown and the loop over package rows both test for it
    // before closing.
    MSIHANDLE session_ = 0;
    RecordingDispatcher dispatcher_;
};

}  // namespace

TEST_F(InstallMonitorEstimateTest, TheMinimalTreeOnItsThreadTotals340090) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({}));
    InstallMonitor monitor(session_, &dispatcher_, 1280);
    ASSERT_TRUE(monitor.Start());
    // The wait makes sure that the estimate is complete, since PublishedTotal accepts no other
    // outcome than one published total.
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(monitor.GetThread(), 30000));
    // InstallInitialize 200,000 + 10,000; InstallFiles while the script is
    // written 3 x 10 + 10,000; its copy under InstallExecute 7144 / 1024 x 10
    // without the default, InstallExecute's own 10,000; InstallFinalize
    // 100,000 + 10,000.
    EXPECT_EQ(340090u, PublishedTotal(monitor));
    monitor.Stop();
}

TEST_F(InstallMonitorEstimateTest, PackageRowsReplaceBuiltInOnes) {
    // The totals are written as sums in sequence order: InstallInitialize, InstallFiles,
    // InstallExecute with the copy, InstallFinalize. In the first case InstallExecute is 500 + 6 x
    // 10 = 560. In the third, three files cost 1 instead of 10 each, which takes 27 off.
    const struct {
        std::vector<CostRow> rows;
        uint64_t total;
    } kCases[] = {
        // Every action's default cost becomes 500.
        {{{L"TW_DefaultActionCost", L"500", L""}}, 200500 + 530 + 560 + 100500},
        // InstallFiles counts 1 at 7 units: inside the script at the count-row
        // unit (10), its copy at 7; the built-in FileSize row no longer applies.
        {{{L"InstallFiles", L"7", L""}}, 210000 + 10010 + 10007 + 110000},
        {{{L"TW_CountRowAction", L"1", L""}}, 340090 - 27},
        // A count table whose name holds the identifier quote counts no rows:
        // the action costs the default alone.
        {{{L"InstallInitialize", L"200000", L"File`"}}, 340090 - 200000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rows[0].name);
        // The previous case's session still has estimate.msi open. Resetting the handle keeps
        // TearDown from closing it a second time if OpenPackage fails before it opens a new one.
        if (session_) {
            MsiCloseHandle(session_);
            session_ = 0;
        }
        ASSERT_NO_FATAL_FAILURE(OpenPackage(c.rows));
        InstallMonitor monitor(session_, &dispatcher_, 1280);
        monitor.Estimate();
        EXPECT_EQ(c.total, PublishedTotal(monitor));
    }
}

TEST_F(InstallMonitorEstimateTest, NoUiRowAboveTheStartGivesNoTree) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({}));
    // ExecuteAction itself stands at 1300, and only rows above the start number count; the other
    // tests start at 1280 and so find it.
    InstallMonitor monitor(session_, &dispatcher_, 1300);
    monitor.Estimate();
    EventIdRecorder published(dispatcher_,
                              {EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition,
                               EventIds::GlobalProgressEnd},
                              false);
    EXPECT_FALSE(monitor.OnEvent(Event(EventIds::ActionStarted, L"ExecuteAction")));
    EXPECT_FALSE(monitor.OnEvent(Event(EventIds::ActionStartMessage, L"ExecuteAction")));
    EXPECT_TRUE(published.events.empty());
}

TEST_F(InstallMonitorEstimateTest, TwoRelatedProductsShareTwiceSevenTenthsOfTheExecutePhase) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({}, true));
    // Two product codes separated by a semicolon make two removals, each worth 0.7 of the execute
    // phase.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              MsiSetPropertyW(session_, L"OLDPRODUCTS",
                              L"{0A1B2C3D-0000-4000-8000-000000000001};{0A1B2C3D-0000-4000-8000-000000000002}"));
    // This product must add nothing, as its row only detects; counted, it would raise the factor
    // from 1.4 to 2.1.
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              MsiSetPropertyW(session_, L"DETECTED", L"{0A1B2C3D-0000-4000-8000-000000000003}"));
    InstallMonitor monitor(session_, &dispatcher_, 1280);
    monitor.Estimate();
    // The execute phase without the removal is the minimal tree's 340,090.
    const uint64_t share = static_cast<uint64_t>(340090.0 * (2 * 0.7));
    // As a double, 340,090 x 1.4 falls a hair short of 476,126 and the cast cuts it to 476,125, so
    // the total is 816,215. The share has to be computed in this same way to match to the unit.
    EXPECT_EQ(340090u + share, PublishedTotal(monitor));

    // ExecuteAction has started; the first removal walked through gives half of the share.
    EventIdRecorder positions(dispatcher_, {EventIds::GlobalProgressPosition}, false);
    // The second INSTALL is the top action of the removed product's own run, nested in
    // RemoveExistingProducts; the end sent below closes that one, not the outer INSTALL.
    for (const wchar_t* action : {L"INSTALL", L"RemoveExistingProducts", L"INSTALL"})
        monitor.OnEvent(Event(EventIds::ActionStarted, action));
    monitor.OnEvent(Event(EventIds::ActionEnded, L"INSTALL"));
    // Exactly one position shows that the three starts published none and that only the end of the
    // nested run moved it, to 238,062.
    ASSERT_EQ(1u, positions.events.size());
    EXPECT_EQ(static_cast<int32_t>(share / 2), positions.events[0].Param2);
}

TEST_F(InstallMonitorEstimateTest, StopRightAfterStartJoinsAWholeOrNoEstimate) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({}));
    // Where Stop catches the walk depends on timing, so several rounds give both outcomes a chance
    // to occur.
    for (int round = 0; round < 10; ++round) {
        InstallMonitor monitor(session_, &dispatcher_, 1280);
        ASSERT_TRUE(monitor.Start());
        monitor.Stop();
        EXPECT_EQ(nullptr, monitor.GetThread());
        // The walk stopped between rows (nothing adopted: the start stays
        // queued) or had ended: never a partial total.
        EventIdRecorder totals(dispatcher_, {EventIds::GlobalProgressTotal}, false);
        // PublishedTotal would not do here, because it reports a failure when no total comes, and
        // that is a valid outcome in this test.
        monitor.OnEvent(Event(EventIds::ActionStarted, L"ExecuteAction"));
        ASSERT_LE(totals.events.size(), 1u);
        if (!totals.events.empty())
            EXPECT_EQ(340090, totals.events[0].Param2) << round;
    }
}
