// Dialog and control records read from a real package through the session's
// MsiDbSupportImpl: the tab chain, the TW_ControlEx merge, the layout hook,
// the caption flag and the dialog placement.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "stubs/setup/nativeui/ControlLayoutHook.h"
#include "stubs/setup/nativeui/ControlTableReader.h"
#include "stubs/setup/nativeui/DialogPlacement.h"
#include "stubs/setup/nativeui/DialogRecord.h"
#include "stubs/setup/nativeui/InstallerUnits.h"
#include "stubs/setup/nativeui/MergedControlRecord.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

// One package is built for the suite and shared, as the tests just read from it. What a test loads
// goes into its own DialogRecord and reader, so no test sees another's records.
class ControlRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        package_ = new UiTestPackage;
        // The rows have to be in the package before it is opened for reading.
        ASSERT_TRUE(package_->AddStandardRows());
        ASSERT_TRUE(package_->Open());
    }
    static void TearDownTestSuite() {
        delete package_;
        // Cleared so that no dangling pointer remains and the check in SetUp works if the suite
        // runs again in this process.
        package_ = nullptr;
    }
    void SetUp() override {
        // Stops the test if the suite's setup failed. The pointer is tested first because Db()
        // dereferences it.
        ASSERT_TRUE(package_ && package_->Db());
        // The unit scale is global to the process, so the old value is kept for TearDown to put
        // back.
        previousScale_ = GetInstallerUnitScale();
        // The pixel values expected below hold for this scale, where one unit comes out as 4/3 of
        // a pixel: 372 units give 496.
        SetInstallerUnitScale(16);
    }
    void TearDown() override { SetInstallerUnitScale(previousScale_); }

    static MsiDbSupport* Db() { return package_->Db(); }

    static UiTestPackage* package_;
    // The initial value matters when SetUp stops early: TearDown still runs and then sets 16.
    int previousScale_ = 16;
};
UiTestPackage* ControlRecords::package_ = nullptr;

// Comparing names checks content and order in one expectation and prints readable lists. The
// pointers must not be null.
std::vector<std::wstring> Names(const std::vector<ControlRecord*>& records) {
    std::vector<std::wstring> names;
    for (const ControlRecord* record : records) names.push_back(record->GetName());
    return names;
}

// RECT has no equality operator; a vector has one, and the test framework can print it.
std::vector<LONG> Corners(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// Puts a made-up record at the head of the chain, as the glass host does.
class InsertingHook : public ControlLayoutHook {
public:
    // The two lists have different roles: "added" owns the new record, while the chain holds plain
    // pointers and decides its place. A record put in the chain alone would have no owner.
    bool Transform(std::vector<ControlRecord*>& chain, std::vector<std::unique_ptr<ControlRecord>>& added) override {
        ControlRecordValues values;
        values.dialog = L"Welcome";
        values.name = L"GlassHost";
        values.type = L"TwGlassHost";
        values.width = 372;
        values.height = 40;
        // The part before the bar is what GetTooltip returns, so the test expects "Tip".
        values.help = L"Tip|more";
        // Ownership is handed over first, and the next line takes the pointer from there. It stays
        // valid if the vector grows, because the record itself does not move.
        added.push_back(std::make_unique<MergedControlRecord>(values));
        chain.insert(chain.begin(), added.back().get());
        return true;
    }
};

class NameCollector : public TableRowVisitor {
public:
    // Takes the first column, so the query must ask for the name first. at() throws if a row has
    // no columns.
    bool OnRow(const std::vector<std::wstring>& values) override {
        names.push_back(values.at(0));
        return true;
    }
    std::vector<std::wstring> names;
};

RECT g_fakeWorkArea = {0, 0, 1280, 1024};
// Shows whether a placement asked for the work area at all, which the resulting rectangle cannot
// tell.
int g_workAreaReads = 0;
bool FakeWorkArea(RECT& area) {
    ++g_workAreaReads;
    area = g_fakeWorkArea;
    return true;
}

}  // namespace

TEST_F(ControlRecords, ChainFollowsControlNextAndLeavesUnreachableRowsOut) {
    DialogRecord dialog(Db());
    ASSERT_TRUE(dialog.Load(L"Welcome"));
    ControlTableReader reader(Db());
    ASSERT_TRUE(reader.Load(dialog));

    // The order comes from following the links from control to control, beginning with the
    // dialog's first one.
    EXPECT_EQ((std::vector<std::wstring>{L"Title", L"Next", L"Cancel"}), Names(reader.GetChain()));
    // Off the chain, but read into the index.
    ControlRecord* orphan = reader.Find(L"Orphan");
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(L"Not on the chain", orphan->GetText());
    EXPECT_EQ(nullptr, reader.Find(L"next"));  // names are exact

    const ControlRecord* next = reader.Find(L"Next");
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(L"Welcome", next->GetDialog());
    EXPECT_EQ(L"PushButton", next->GetType());
    EXPECT_EQ(L"&Next", next->GetText());
    EXPECT_EQ(L"Go on", next->GetTooltip());
    EXPECT_EQ(3, next->GetAttributes());
    RECT rect = {};
    next->GetRect(rect);
    // Corners, not sizes: this control is 56 units wide and 17 high.
    EXPECT_EQ((std::vector<LONG>{200, 240, 256, 257}), Corners(rect));
    next->GetScaledRect(rect);
    // Position and size are scaled separately and cut to whole pixels, then added. The left edge
    // 200 gives 266 and the width 56 gives 74, so the right edge is 340; scaling 256 directly
    // would give 341. Likewise the bottom is 320 + 22 = 342.
    EXPECT_EQ((std::vector<LONG>{266, 320, 340, 342}), Corners(rect));
}

TEST_F(ControlRecords, ControlExAppliesUntilItsFirstUnknownControl) {
    DialogRecord dialog(Db());
    ASSERT_TRUE(dialog.Load(L"Welcome"));
    ControlTableReader reader(Db());
    ASSERT_TRUE(reader.Load(dialog));

    // The rows come in the database's own order (msi keeps rows in the order
    // of their key strings' first use, not by name or insertion).
    NameCollector exRows;
    // The column list ends with a null pointer.
    static const wchar_t* const kColumns[] = {L"Control", nullptr};
    Db()->ReadTable(L"TW_ControlEx", kColumns, nullptr, L"`Dialog_` = ?", &exRows, QueryParameters{L"Welcome"});
    const auto ghost = std::find(exRows.names.begin(), exRows.names.end(), L"Ghost");
    // Has to come before the next check, as stepping past the end iterator is undefined.
    ASSERT_NE(exRows.names.end(), ghost);
    ASSERT_NE(exRows.names.end(), ghost + 1) << "no TW_ControlEx row is read after Ghost: " << testing::PrintToString(exRows.names);
    // The test proves something only if Title's row is read after Ghost's. These checks fail
    // loudly if the package's row order ever changes.
    ASSERT_EQ(L"Title", *(ghost + 1));
    // Cancel's row is read before Ghost's, so its values are expected to be merged below.
    ASSERT_EQ(L"Cancel", exRows.names.front());

    const ControlRecord* cancel = reader.Find(L"Cancel");
    ASSERT_NE(nullptr, cancel);
    EXPECT_EQ(L"CommandLink", cancel->GetType());
    EXPECT_EQ(L"Next", cancel->GetParent());
    EXPECT_EQ(7, cancel->GetExAttributes());
    EXPECT_EQ(L"cancel data", cancel->GetData());

    // The row naming the absent "Ghost" ended the walk before Title's row.
    const ControlRecord* title = reader.Find(L"Title");
    ASSERT_NE(nullptr, title);
    // Title keeps what its Control row gave, and its extended fields stay empty or zero, though it
    // has a row in the extension table.
    EXPECT_EQ(L"Text", title->GetType());
    EXPECT_EQ(L"", title->GetParent());
    EXPECT_EQ(0, title->GetExAttributes());
    EXPECT_EQ(L"", title->GetData());

    std::vector<ControlRecord*> top;
    // A null parent asks for the top level. Cancel is missing from it because its merged row names
    // Next as its parent.
    reader.FindChildren(top, nullptr);
    EXPECT_EQ((std::vector<std::wstring>{L"Title", L"Next"}), Names(top));
    std::vector<ControlRecord*> children;
    reader.FindChildren(children, reader.Find(L"Next"));
    EXPECT_EQ((std::vector<std::wstring>{L"Cancel"}), Names(children));
}

TEST_F(ControlRecords, LoopThatNeverReturnsToControlFirstEnds) {
    DialogRecord dialog(Db());
    ASSERT_TRUE(dialog.Load(L"Loop"));
    ControlTableReader reader(Db());
    ASSERT_TRUE(reader.Load(dialog));
    // Waiting for the first control to come round again would never end here. The walk must also
    // stop at a control it has already taken, so each name appears once.
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), Names(reader.GetChain()));
}

TEST_F(ControlRecords, LayoutHookKeepsOnlyTheChainAndOwnsWhatItAdded) {
    DialogRecord dialog(Db());
    ASSERT_TRUE(dialog.Load(L"Welcome"));
    ControlTableReader reader(Db());
    // Set before Load, because the offsets are applied to the rows as they are read.
    reader.SetOffsets(5, 7);
    InsertingHook hook;
    ASSERT_TRUE(reader.Load(dialog, &hook));

    EXPECT_EQ((std::vector<std::wstring>{L"GlassHost", L"Title", L"Next", L"Cancel"}), Names(reader.GetChain()));
    // Without a hook the index also holds rows off the chain. With one, anything the hook leaves
    // off the chain can no longer be found.
    EXPECT_EQ(nullptr, reader.Find(L"Orphan"));
    ControlRecord* host = reader.Find(L"GlassHost");
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(L"Tip", host->GetTooltip());
    RECT rect = {};
    host->GetScaledRect(rect);
    // The width 372 becomes 496, and the height 40 becomes 53.33, cut to 53. The origin is still
    // 0, so the offsets were not applied.
    EXPECT_EQ((std::vector<LONG>{0, 0, 496, 53}), Corners(rect));
    // Offsets move the rows read, not the hook's own record.
    reader.Find(L"Title")->GetRect(rect);
    // Taking off the offsets 5 and 7 leaves 20, 10, 320, 30: the position moves and the size of
    // 300 x 20 stays.
    EXPECT_EQ((std::vector<LONG>{25, 17, 325, 37}), Corners(rect));

    // Loading again starts from scratch.
    ASSERT_TRUE(reader.Load(dialog));
    // The hook's record went with the previous load, so pointers obtained from Find before a
    // reload must not be used after it.
    EXPECT_EQ(nullptr, reader.Find(L"GlassHost"));
    EXPECT_NE(nullptr, reader.Find(L"Orphan"));
}

TEST_F(ControlRecords, MissingRowsGiveFalse) {
    DialogRecord dialog(Db());
    EXPECT_FALSE(dialog.Load(L"NoSuchDialog"));
    // After a failed load both centring values read 50, the middle of the screen.
    EXPECT_EQ(50, dialog.GetHCentering());
    EXPECT_EQ(50, dialog.GetVCentering());
    ControlTableReader reader(Db());
    // A dialog that was not loaded has no chain to follow, so the reader fails too and leaves its
    // chain empty.
    EXPECT_FALSE(reader.Load(dialog));
    EXPECT_TRUE(reader.GetChain().empty());
}

TEST_F(ControlRecords, DialogRowAndCaptionProperty) {
    DialogRecord welcome(Db());
    ASSERT_TRUE(welcome.Load(L"Welcome"));
    EXPECT_EQ(L"Welcome", welcome.GetName());
    EXPECT_EQ(372, welcome.GetWidth());
    EXPECT_EQ(282, welcome.GetHeight());
    EXPECT_EQ(3, welcome.GetAttributes());
    // The title comes back as stored, with the property reference unresolved.
    EXPECT_EQ(L"[ProductName] Setup", welcome.GetTitle());
    EXPECT_EQ(L"Title", welcome.GetControlFirst());
    EXPECT_EQ(L"Next", welcome.GetControlDefault());
    EXPECT_EQ(L"Cancel", welcome.GetControlCancel());
    // The caption is on by default; a property that ends in the dialog's own name turns it off, so
    // Second loses it and Welcome does not.
    EXPECT_TRUE(welcome.HasCaption());

    DialogRecord second(Db());
    ASSERT_TRUE(second.Load(L"Second"));
    EXPECT_FALSE(second.HasCaption());  // TW_FRAME_NO_CAPTION_Second is set
    EXPECT_EQ(0, second.GetHCentering());
    EXPECT_EQ(100, second.GetVCentering());
}

TEST_F(ControlRecords, FirstDialogByCentringLaterOnesOnTheReference) {
    DialogRecord welcome(Db());
    DialogRecord second(Db());
    ASSERT_TRUE(welcome.Load(L"Welcome"));
    ASSERT_TRUE(second.Load(L"Second"));
    // 372 x 282 units are 496 x 376 pixels at S = 16; with the frame 499 x 385.
    welcome.SetExtraSize(3, 9);
    // The extra pixels are added after scaling and so are not scaled themselves.
    second.SetExtraSize(3, 9);

    // The counter is global, so it is reset before the placements it has to count.
    g_workAreaReads = 0;
    DialogPlacement placement(&FakeWorkArea);
    RECT first = {};
    // An empty reference rectangle means there is no earlier dialog, so the work area is used.
    // (1280 - 499) / 2 gives 390 and (1024 - 385) / 2 gives 319; adding the size gives 889 and
    // 704.
    welcome.GetPlacement(first, RECT{}, placement);
    EXPECT_EQ((std::vector<LONG>{390, 319, 889, 704}), Corners(first));

    // 539 x 425, centred on the first whatever its own centering (0, 100).
    RECT next = {};
    // Now the first dialog is the reference: 390 + (499 - 539) / 2 = 370 and 319 + (385 - 425) / 2
    // = 299.
    second.GetPlacement(next, first, placement);
    EXPECT_EQ((std::vector<LONG>{370, 299, 909, 724}), Corners(next));
    // The second placement had a reference and did not ask for the work area.
    EXPECT_EQ(1, g_workAreaReads);

    // The same through the system's work area, when it is the whole 1280 x
    // 1024 screen of the test display.
    DialogPlacement real;
    RECT area = {};
    ASSERT_TRUE(DialogPlacement::ReadSystemWorkArea(area));
    // The expected corners hold for this screen size alone, so another display skips the rest
    // instead of failing. The checks above have already run by then.
    if (Corners(area) != std::vector<LONG>{0, 0, 1280, 1024})
        GTEST_SKIP() << "work area is " << area.right << "x" << area.bottom << ", not the 1280x1024 test screen";
    welcome.GetPlacement(first, RECT{}, real);
    EXPECT_EQ((std::vector<LONG>{390, 319, 889, 704}), Corners(first));
}
