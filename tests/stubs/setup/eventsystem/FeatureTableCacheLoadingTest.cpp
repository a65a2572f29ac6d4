// The installer fills the feature-table cache before CostFinalize and
// starts it afresh after a successful TW_SKU_APPLY.
#include "stubs/setup/eventsystem/FeatureTableCache.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiInstaller.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

// Drives the installer action by action and looks at the cache in between. The cache is static and
// outlives a test, so it is cleared on both sides to keep records from reaching the next one.
class FeatureTableCacheLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        FeatureTableCache::Clear();
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        dispatcher_.LoadEventNames();
    }
    void TearDown() override { FeatureTableCache::Clear(); }

    // The minimal package whose TW_SKU_APPLY is a custom action of that
    // type (51 sets a property, 19 fails).
    std::wstring BuildPackage(const wchar_t* name, int skuType) {
        const std::wstring path = folder_.File(name);
        TestPackageBuilder b(path);
        EXPECT_TRUE(b.AddMinimalPackage());
        EXPECT_TRUE(b.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, "
                              L"`Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        // One row serves both types: type 51 writes Target into the property named by Source, so
        // TWSKU becomes "applied", while type 19 takes Target as its error message and ends in
        // failure.
        EXPECT_TRUE(b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                             {L"TW_SKU_APPLY", skuType, L"TWSKU", L"applied"}));
        EXPECT_TRUE(b.Finish());
        return path;
    }

    ScratchFolder folder_;
    EventDispatcher dispatcher_;
};

}  // namespace

TEST_F(FeatureTableCacheLoadingTest, LoadedBeforeCostFinalizeAndReloadedAfterTheEditionIsApplied) {
    const struct {
        const char* what;
        int skuType;
        bool applied;
    } rows[] = {{"edition applied", 51, true}, {"edition action failed", 19, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both rounds run inside one test, so SetUp does not clear between them; a record left
        // from the first would break the check for an empty cache before CostFinalize.
        FeatureTableCache::Clear();
        SessionSettings settings;
        settings.packagePath = BuildPackage(row.applied ? L"sku-ok.msi" : L"sku-fail.msi", row.skuType);
        MsiInstaller installer(&settings, nullptr, nullptr, nullptr, L"InstallUISequence");
        installer.SetDispatcher(&dispatcher_);
        installer.Subscribe(&dispatcher_);
        ASSERT_TRUE(installer.Initialize(false));
        // The session exists only after Initialize, so the support object is made here and handed
        // over before the first action runs.
        MsiDbSupportImpl db(installer.GetSession(), MsiGetActiveDatabase(installer.GetSession()));
        installer.SetDbSupport(&db);

        EXPECT_TRUE(installer.DoAction(L"CostInitialize"));
        EXPECT_TRUE(installer.DoAction(L"FileCost"));
        EXPECT_EQ(nullptr, FeatureTableCache::FindFeature(L"Main"));
        EXPECT_TRUE(installer.DoAction(L"CostFinalize"));
        FeatureRecord* record = FeatureTableCache::FindFeature(L"Main");
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(L"Main feature", record->Title);
        // The changed title is a marker: a fresh load brings "Main feature" back, while a failed
        // action must leave the marked record in place.
        record->Title = L"from before";

        EXPECT_EQ(row.applied, installer.DoAction(L"TW_SKU_APPLY"));
        ASSERT_EQ(1u, FeatureTableCache::OrderedFeatures().size());  // emptied first, not appended to
        EXPECT_EQ(row.applied ? L"Main feature" : L"from before", FeatureTableCache::FindFeature(L"Main")->Title);

        // db is declared after installer and destroyed before it, so the pointer is withdrawn
        // first.
        installer.SetDbSupport(nullptr);
        installer.Unsubscribe(&dispatcher_);
    }
}
