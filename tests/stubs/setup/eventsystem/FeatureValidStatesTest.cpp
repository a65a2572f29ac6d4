// Valid feature states worked out from the Feature and Component rows, as a
// table and through the adapter over a real, costed session.
#include "stubs/setup/eventsystem/FeatureValidStates.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/WineCheck.h"

namespace {

// Each mask is 1 shifted by the INSTALLSTATE number, the form in which MsiGetFeatureValidStatesW
// reports states. INSTALLSTATE_LOCAL is 3, for instance, so kLocal is 8.
constexpr int kAdvertise = 1 << INSTALLSTATE_ADVERTISED;
constexpr int kAbsent = 1 << INSTALLSTATE_ABSENT;
constexpr int kLocal = 1 << INSTALLSTATE_LOCAL;
constexpr int kSource = 1 << INSTALLSTATE_SOURCE;

}  // namespace

// The feature bits take states away, and the components decide between local and source. 0x8
// removes advertise and 0x10 removes absent, so rows with 0x18 leave only the component part. With
// components {0, 1} the first gives local and the second source, hence kLocal | kSource.
TEST(FeatureValidStatesTest, DerivedFromFeatureAndComponentAttributes) {
    const struct {
        const char* what;
        int32_t feature;
        std::vector<int32_t> components;
        int states;
    } rows[] = {
        {"plain", 0, {0}, kAdvertise | kAbsent | kLocal},
        {"no advertise", 0x8, {0}, kAbsent | kLocal},
        {"no absent", 0x10, {0}, kAdvertise | kLocal},
        {"neither: what the stub says", 0x18, {0}, kLocal},
        {"favour source changes nothing", 0x19, {0}, kLocal},
        {"no components may be local", 0x18, {}, kLocal},
        {"all source only", 0, {1, 1}, kAdvertise | kAbsent | kSource},
        {"one source only", 0x18, {0, 1}, kLocal | kSource},
        {"optional", 0x18, {2}, kLocal | kSource},
        {"other component bits", 0x18, {0x10 | 0x4}, kLocal},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.states, FeatureValidStates::Derive(row.feature, row.components)) << row.what;
}

TEST(FeatureValidStatesTest, TheAdapterAnswersFromThePackageOfACostedSession) {
    ScratchFolder folder;
    const std::wstring path = folder.File(L"valid.msi");
    {
        // The builder has a block of its own, so it is gone before MsiOpenPackageW opens the same
        // file.
        TestPackageBuilder b(path);
        ASSERT_TRUE(b.AddMinimalPackage());
        auto feature = [&](const wchar_t* name, int attributes) {
            EXPECT_TRUE(b.Insert(L"Feature", {L"Feature", L"Display", L"Level", L"Attributes"}, {name, 2, 1, attributes}));
        };
        auto component = [&](const wchar_t* name, const wchar_t* guid, int attributes, const wchar_t* feature) {
            // The FeatureComponents row below is what ties the component to its feature; the
            // Component row alone does not name one.
            EXPECT_TRUE(b.Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"},
                                 {name, guid, L"INSTALLDIR", attributes}));
            EXPECT_TRUE(b.Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {feature, name}));
        };
        feature(L"Either", 0x18);
        component(L"EitherComp", L"{6E3F1A20-5B4C-4D3E-8F21-0A9B8C7D6E51}", 2, L"Either");
        // Empty gets no component, and 0x10 takes away only absent, so advertise and local are
        // expected below.
        feature(L"Empty", 0x10);
        ASSERT_TRUE(b.Finish());
    }
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MSIHANDLE session = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session));
    {
        // The adapter lives in this inner block and is destroyed before the session handle is
        // closed.
        MsiDbSupportImpl db(session, MsiGetActiveDatabase(session));
        // Windows Installer can tell feature states only after costing, and the three actions must
        // run in this order.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiDoActionW(session, action)) << action;

        const struct {
            const wchar_t* feature;
            int states;
        } rows[] = {
            {L"Main", kAdvertise | kAbsent | kLocal},
            {L"Either", kLocal | kSource},
            {L"Empty", kAdvertise | kLocal},
        };
        for (const auto& row : rows) {
            // -1 equals no expected mask, so a call that returned true without writing a result
            // would still fail the comparison.
            int states = -1;
            EXPECT_TRUE(db.GetFeatureValidStates(row.feature, states)) << row.feature;
            EXPECT_EQ(row.states, states) << row.feature;
        }
        // Wine's stub answers "local" even here; the package knows no such
        // feature.
        int states = -1;
        EXPECT_FALSE(db.GetFeatureValidStates(L"NoSuchFeature", states));
        // A failed call must leave the caller's variable as it was.
        EXPECT_EQ(-1, states);
        if (RunningUnderWine()) {
            DWORD stub = 0;
            EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiGetFeatureValidStatesW(session, L"NoSuchFeature", &stub))
                << "Wine's MsiGetFeatureValidStatesW is no longer a stub: the derivation may go";
        }
    }
    MsiCloseHandle(session);
}
