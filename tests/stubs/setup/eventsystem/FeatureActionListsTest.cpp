/*
 * Checks how features are sorted into lists by the state requested for them, using a real package
 * opened as an installer session. The fixture builds the package, opens it and runs costing; a
 * test then requests states, loads the lists through the database support object and compares
 * their comma-separated texts. A separate table-driven test covers the names that
 * GetExtendedEventName replaces.
 */
#include "stubs/setup/eventsystem/FeatureActionLists.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

class FeatureActionListsTest : public ::testing::Test {
protected:
    // The minimal package, extended by author, opened and costed.
    void Open(const std::function<void(TestPackageBuilder&)>& author) {
        const std::wstring path = folder_.File(L"features.msi");
        {
            // The builder has its own block so that it is destroyed before MsiOpenPackageW opens
            // the same file.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            author(builder);
            ASSERT_TRUE(builder.Finish());
        }
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
        // Feature states can be requested and read only once costing is done, and Windows
        // Installer expects these three actions in this order.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session_, action)) << action;
    }
    void TearDown() override {
        // db_ was built on session_, so it is released before that handle is closed.
        db_.reset();
        if (session_) MsiCloseHandle(session_);
    }
    // A Level of 0 disables a feature in Windows Installer; that is how the tests get their "Off"
    // feature.
    static void AddFeature(TestPackageBuilder& builder, const wchar_t* name, int level) {
        ASSERT_TRUE(builder.Insert(L"Feature", {L"Feature", L"Display", L"Level", L"Attributes"}, {name, 1, level, 0}));
    }

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
};

TEST_F(FeatureActionListsTest, SortsFeaturesByRequestedStateInTableOrder) {
    Open([](TestPackageBuilder& builder) {
        AddFeature(builder, L"Second", 1);
        AddFeature(builder, L"Off", 0);
        AddFeature(builder, L"Adv", 1);
        AddFeature(builder, L"Src", 1);
        AddFeature(builder, L"Gone", 1);
        AddFeature(builder, L"Dflt", 1);
    });
    // Main, Second and Off get no request: costing alone has to choose local for the first two and
    // nothing for Off, which must then be missing from all five lists.
    const std::pair<const wchar_t*, INSTALLSTATE> requests[] = {
        {L"Adv", INSTALLSTATE_ADVERTISED},
        {L"Src", INSTALLSTATE_SOURCE},
        {L"Gone", INSTALLSTATE_ABSENT},
        {L"Dflt", INSTALLSTATE_DEFAULT},
    };
    for (const auto& request : requests)
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiSetFeatureStateW(session_, request.first, request.second));

    FeatureActionLists lists;
    for (int pass = 0; pass < 2; ++pass) {  // a second load starts from empty lists
        lists.Load(db_.get());
        EXPECT_EQ(L"Main,Second", lists.GetLocal());
        EXPECT_EQ(L"Adv", lists.GetAdvertise());
        EXPECT_EQ(L"Src", lists.GetSource());
        // Wine reports the requested absent and default states as the action
        // states of a product that is not installed; Windows may report no
        // change for the first and resolve the second to local or source.
        EXPECT_EQ(L"Gone", lists.GetRemove());
        EXPECT_EQ(L"Dflt", lists.GetDefault());
    }
}

TEST_F(FeatureActionListsTest, UnchangedAndUnknownFeaturesAreInNoList) {
    Open([](TestPackageBuilder& builder) {
        // Main is disabled as well, so no feature of this package has an action that a list could
        // pick up.
        ASSERT_TRUE(builder.Execute(L"UPDATE `Feature` SET `Level` = 0 WHERE `Feature` = 'Main'"));
        AddFeature(builder, L"Off", 0);
    });
    FeatureActionLists lists;
    lists.Load(db_.get());
    // A name without a Feature row must be dropped instead of landing in some list.
    lists.AddFeature(L"NoSuchFeature");
    for (const std::wstring* list : {&lists.GetLocal(), &lists.GetRemove(), &lists.GetSource(), &lists.GetDefault(),
                                     &lists.GetAdvertise()})
        EXPECT_EQ(L"", *list);
}

// The match is case-sensitive and covers the whole name: "ActionTextX" merely starts like a
// standard name and gives an empty text, as the empty name does.
TEST(ExtendedEventNameTest, ReplacesOnlyExactStandardNames) {
    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } cases[] = {
        {L"SetProgress", L"TwGlobalProgress"},
        {L"ActionText", L"TwInstallTextLog"},
        {L"ActionData", L"TwInstallDataLog"},
        {L"setprogress", L""},
        {L"ActionTextX", L""},
        {L"Action", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetExtendedEventName(c.name)) << c.name;
}

}  // namespace
