/*
 * Takes a whole setup object through its prerequisite step and checks the result code, the
 * reported errors, the properties for the installation, the resume command line and the log.
 * SearchPrerequisites decides which entries are missing and selects them, and InstallPrerequisites
 * then works on that selection, so the order of the two calls matters. Return values kept from
 * before a restart travel through the registry: KeepValue stores them, the step removes them, and
 * Properties shows what is passed on. The fixture redirects the user's registry key and replaces
 * the message boxes before each test body starts.
 */
#include "platform/core/UserMessageSeams.h"
#include "stubs/setup/bootstrapper/InterbootContext.h"
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "stubs/setup/bootstrapper/SetupPaths.h"
#include "tests/stubs/setup/bootstrapper/PrerequisiteTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchRegistryKey.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// HKEY_CURRENT_USER points at a scratch key for the test, so the step's
// "InterbootContext" key is the scratch key's subkey.
// Boxes (the site's wait message) are answered OK without being shown.
int WINAPI AnswerOk(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

// Starts from the real functions and replaces one, so the other seams behave as usual.
UserMessageSeams NoBoxes() {
    UserMessageSeams seams = RealUserMessageSeams();
    seams.messageBox = AnswerOk;
    return seams;
}

class PrerequisiteStep : public ::testing::Test {
protected:
    PrerequisiteStep() : userKey_(HKEY_CURRENT_USER, scratch_.Get()), boxes_(NoBoxes()) {}

    // Opens the key through HKEY_CURRENT_USER, as ordinary code would, and so sees the redirected
    // place. Any failure to open counts as absent.
    bool ContextKeyExists() const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"InterbootContext", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The context object is gone when this returns, so the setup can get the value only from the
    // registry. A failed assertion ends this helper but not the test.
    void KeepValue(const char* name, const char* value) {
        InterbootContext context;
        ASSERT_EQ(kInterbootOk, context.SetString(name, value));
    }
    static std::vector<std::wstring> Properties(SetupApplication& setup) {
        std::vector<RcString> texts;
        setup.AppendPrereqProperties(texts);
        std::vector<std::wstring> result;
        for (const RcString& text : texts)
            result.push_back(text.Std());
        return result;
    }

    // The order of these members matters: the override needs the scratch key's handle, and in the
    // reverse order of destruction it is lifted before that key goes.
    ScratchRegistryKey scratch_;
    PredefinedKeyOverride userKey_;
    ScopedUserMessageSeams boxes_;
};

}  // namespace

// Both cases leave nothing to install, one through the fixture and one through the switch. The
// step must still clear the registry key, yet hand the value on.
TEST_F(PrerequisiteStep, WithoutSettingsOrWithNoPrereqsSucceedsAndRemovesTheKeptValues) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* fixture;
    } cases[] = {
        {L"", L"application-nosettings"},
        {L"/noprereqs", L"application-settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Written anew in each round, because the step of the round before has removed the key.
        KeepValue("MISSING_RV", "3010");
        auto setup = MakeSetupWithSettings(c.commandLine, c.fixture, ThreePrerequisitesSettings());
        setup->SearchPrerequisites(nullptr);
        EXPECT_EQ(0, setup->InstallPrerequisites(nullptr));
        EXPECT_FALSE(ContextKeyExists());
        // The kept return value still reaches the installation.
        const std::vector<std::wstring> properties = Properties(*setup);
        ASSERT_FALSE(properties.empty());
        EXPECT_EQ(L"MISSING_RV=3010", properties[0]);
    }
}

TEST_F(PrerequisiteStep, EverythingFoundLeavesTheSelectionAlone) {
    auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings(L"m"));
    for (Prerequisite& prerequisite : setup->GetSetupOptions()->Prerequisites) {
        // Leaves exactly one criterion in each entry, so a single one that holds decides the
        // search. Missing is mandatory here, yet being found it cannot fail the step.
        prerequisite.Criteria.resize(1);
        prerequisite.Criteria[0].SearchType = 13;  // holds
    }
    EXPECT_EQ(0, setup->SearchPrerequisites(nullptr));
    RecordingBootstrapperProgress progress;
    EXPECT_EQ(0, setup->InstallPrerequisites(&progress));
    // With nothing to install, no selection is written into the options.
    EXPECT_FALSE(setup->GetParsedOptions()->HasOption(kOptPrereqs));
    EXPECT_TRUE(progress.errors.empty());
    EXPECT_TRUE(progress.ends.empty());
}

// Missing and Site are both absent in each case, so the search returns 2, and the options of
// Missing alone decide the outcome. Without "m" the step succeeds although nothing was installed;
// with it the result is 1603, the Windows Installer code for a fatal error.
TEST_F(PrerequisiteStep, OnlyAMandatoryPrerequisiteStillMissingFailsTheStep) {
    struct Case {
        const wchar_t* missingOptions;
        int result;
        // Read as yes or no, since a failed launch can put an error of its own before the final
        // one.
        size_t errors;
    } cases[] = {
        {L"", 0, 0},
        {L"m", 1603, 1},
        {L"mx", 1603, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missingOptions);
        auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings(c.missingOptions));
        ASSERT_EQ(2, setup->SearchPrerequisites(nullptr));
        RecordingBootstrapperProgress progress;
        EXPECT_EQ(c.result, setup->InstallPrerequisites(&progress));
        EXPECT_EQ(c.result, setup->GetResultCode());
        // A mandatory one that cannot be installed reports 0xE0000024 (after
        // its failed launch's own error).
        if (c.errors) {
            ASSERT_FALSE(progress.errors.empty());
            EXPECT_EQ(L"Missing", progress.errors.back().subject);
            EXPECT_EQ(static_cast<int>(0xE0000024u), progress.errors.back().code);
        } else {
            EXPECT_TRUE(progress.errors.empty());
        }
        // The selection is kept for a resumed run.
        EXPECT_EQ(L"1,2", setup->GetParsedOptions()->GetOptionValue(kOptPrereqs).Std());
        const std::wstring resume = GetResumeCommandLine().Std();
        EXPECT_NE(std::wstring::npos, resume.find(L"/prereqs \"1,2\"")) << resume;
        EXPECT_FALSE(ContextKeyExists());
        // Still missing after the step: still selected, the first state kept.
        const Prerequisite& missing = setup->GetSetupOptions()->Prerequisites[1];
        EXPECT_TRUE(missing.Selected);
        EXPECT_EQ(kPrereqInstallFromPackage, missing.FirstState);
    }
}

TEST_F(PrerequisiteStep, KeptReturnValuesReachTheirPrerequisites) {
    KeepValue("MISSING_RV", "-5");
    KeepValue("Found", "1");  // a prerequisite name, not a return value name
    auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings());
    // If case were ignored, Site would take the kept value too and add a property of its own to
    // the three expected below.
    setup->GetSetupOptions()->Prerequisites[2].RetValPropName = L"missing_rv";  // names compare exactly
    ASSERT_EQ(2, setup->SearchPrerequisites(nullptr));
    EXPECT_EQ(0, setup->InstallPrerequisites(nullptr));
    // The step launches the optional Missing again (its setup is not in the
    // payload, so the launch fails): that launch's code replaces the kept -5.
    const std::vector<std::wstring> properties = Properties(*setup);
    ASSERT_EQ(3u, properties.size());
    // The launch's code is not fixed, so the test checks only that the name is right and that the
    // value is no longer -5.
    EXPECT_EQ(0u, properties[0].find(L"MISSING_RV=")) << properties[0];
    EXPECT_NE(L"MISSING_RV=-5", properties[0]);
    EXPECT_EQ(L"TW_FOUND_PREREQS=Found", properties[1]);
    // Names in one list are joined with a vertical bar, in the order of the prerequisites.
    EXPECT_EQ(L"TW_MISSING_PREREQS=Missing|Site", properties[2]);
}

// "12abc" begins with digits, so a lenient conversion would yield 12. The value is dropped as a
// whole and the entry stays without a return value, while the step itself still succeeds.
TEST_F(PrerequisiteStep, NonNumericKeptValuesAreSkipped) {
    KeepValue("MISSING_RV", "12abc");
    auto setup = MakeSetupWithSettings(L"/noprereqs", L"application-settings", ThreePrerequisitesSettings());
    EXPECT_EQ(0, setup->InstallPrerequisites(nullptr));
    EXPECT_FALSE(setup->GetSetupOptions()->Prerequisites[1].HasReturnValue);
}

TEST_F(PrerequisiteStep, SearchAndStepAreLogged) {
    ScratchFolder folder;
    auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings());
    std::vector<std::wstring> entries;
    {
        // The setup is created before the watch begins, so its loading adds no entries. They are
        // copied out before the block ends the watch.
        PrerequisiteLogWatch watch(folder.Path());
        EXPECT_EQ(0, setup->InstallPrerequisites(nullptr));  // nothing selected yet
        setup->SearchPrerequisites(nullptr);
        EXPECT_EQ(0, setup->InstallPrerequisites(nullptr));
        entries = watch.Entries();
    }
    const std::vector<std::wstring> expected = {
        L"No prerequisite must be installed.",
        L"Searching for:Found",
        L"Search result:An acceptable version was found.",
        L"Searching for:Missing",
        L"Search result:No acceptable version found. It must be installed from package.",
        L"Searching for:Site",
        L"Search result:No acceptable version found. It must be downloaded manually from a site.",
        L"Prerequisite selected for install:Missing",
        L"Prerequisite selected for install:Site",
        L"Starting installing prerequisites in basic UI mode.",
    };
    // The launches in the middle log entries that are not compared, so only the start and the end
    // of the log are checked. The size has to be asserted first, or the iterators would run past
    // the entries.
    ASSERT_GE(entries.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::wstring>(entries.begin(), entries.begin() + expected.size()));
    const std::vector<std::wstring> tail = {
        L"After running prerequisites we have:",
        L"  Reboot was required=false",
        L"  Reboot in Progress=false",
    };
    ASSERT_GE(entries.size(), tail.size());
    // The cast makes the size signed before it is negated or subtracted from the iterator.
    EXPECT_EQ(tail, std::vector<std::wstring>(entries.end() - static_cast<std::ptrdiff_t>(tail.size()), entries.end()));
}
