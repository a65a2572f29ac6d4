#include "stubs/setup/prerequisites/PrerequisiteInstaller.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

Prerequisite Entry(int32_t state, bool selected, const wchar_t* options = L"", bool downloaded = false) {
    Prerequisite prerequisite;
    prerequisite.Name = L"p";
    prerequisite.State = state;
    prerequisite.Selected = selected;
    prerequisite.Options = options;
    prerequisite.Downloaded = downloaded;
    return prerequisite;
}

}  // namespace

TEST(PrerequisiteInstaller, ItemStatesAndPendingMandatoryCount) {
    SetupOptions options;
    options.Prerequisites = {
        Entry(kPrereqDownload, true, L"m", true),    // downloaded already: 5
        Entry(kPrereqDownload, true, L"", false),     // 2
        Entry(kPrereqInstallFromPackage, false, L"m"),  // not selected: 7, still pending
        Entry(kPrereqOpenSite, true, L"xm"),
        Entry(kPrereqFound, true, L"m"),
        Entry(kPrereqNotForSystem, true, L"m"),
    };
    PrerequisiteInstaller installer(nullptr, nullptr, &options, nullptr, L"C:\\tw-dl", nullptr);
    const std::vector<int32_t> expected = {kPrereqDownloaded, kPrereqDownload, kPrereqNotSelected,
                                           kPrereqOpenSite,   kPrereqFound,    kPrereqNotForSystem};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[static_cast<size_t>(i)], installer.GetItemState(i)) << i;
    EXPECT_EQ(kPrereqNotEvaluated, installer.GetItemState(6));
    EXPECT_EQ(kPrereqNotEvaluated, installer.GetItemState(-1));
    EXPECT_EQ(3, installer.CountMarkedPending());
    EXPECT_EQ(L"C:\\tw-dl\\", installer.GetDownloadBatch().Folder.Std());
}

TEST(PrerequisiteInstaller, WorkThatCannotBeDoneIsReportedAsFailure) {
    struct Case {
        Prerequisite entry;
        bool downloadFails;
        bool installFails;
    } cases[] = {
        {Entry(kPrereqDownload, true), true, false},
        {Entry(kPrereqDownload, true, L"", true), false, true},
        {Entry(kPrereqInstallFromPackage, true), false, true},
        {Entry(kPrereqInstallFromPackage, false), false, false},
        {Entry(kPrereqOpenSite, true), false, false},
        {Entry(kPrereqFound, true), false, false},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        options.Prerequisites = {c.entry};
        PrerequisiteInstaller installer(nullptr, nullptr, &options, nullptr, L"C:\\tw-dl", nullptr);
        EXPECT_EQ(c.downloadFails, installer.Download(nullptr) != 0) << c.entry.State;
        installer.OpenSite(nullptr);
        EXPECT_EQ(c.installFails, installer.Install(nullptr) != 0) << c.entry.State;
        EXPECT_FALSE(installer.IsRebootRequired());
        EXPECT_FALSE(installer.IsRebootRefused());
        EXPECT_FALSE(installer.IsRebootInProgress());
    }
}
