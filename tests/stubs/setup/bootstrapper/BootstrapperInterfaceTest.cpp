/*
 * Runs a SetupApplication without showing any window and reads the results back through its public
 * objects. The tests cover the language switch in the rebuilt command line, the prerequisite
 * search, the properties built from that search, and the step error. The prerequisite tests share
 * one settings fixture with three entries and work on the list returned by GetSetupOptions(). The
 * search fills State there, while the property texts are built from FirstState, so the property
 * test sets FirstState by hand instead of searching.
 */
#include "stubs/setup/bootstrapper/SetupApplication.h"
#include "tests/stubs/setup/bootstrapper/PrerequisiteTestSupport.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Converts to std::wstring so that a whole list can be compared with wide literals in one
// expectation.
std::vector<std::wstring> AsStd(const std::vector<RcString>& texts) {
    std::vector<std::wstring> result;
    for (const RcString& text : texts)
        result.push_back(text.Std());
    return result;
}

}  // namespace

TEST(BootstrapperInterface, UiLanguageIsCarriedByRebuiltCommandLines) {
    SetupApplication setup(L"/exenoupdates", nullptr);
    setup.Init();
    IBootstrapper& bootstrapper = setup;
    bootstrapper.SetUiLanguage(1031);
    // The second call has to overwrite the stored record. Were it appended, the line would carry
    // 1031 as well, and a parser that reads the first record would return the old language.
    bootstrapper.SetUiLanguage(1033);
    const std::wstring line = bootstrapper.GetParsedOptions()->RebuildCommandLine(false).Std();
    EXPECT_NE(std::wstring::npos, line.find(L"/exelang 1033")) << line;
    EXPECT_EQ(std::wstring::npos, line.find(L"1031")) << line;  // replaced, not added twice
    EXPECT_NE(std::wstring::npos, line.find(L"/exenoupdates")) << line;
}

// The return value counts entries that need action, not entries examined: in the first case one of
// three is already found, so the result is 2. With "/prereqs 1" only the middle entry is
// evaluated, which fits an index counted from zero, and the others are marked as not for this
// system.
TEST(BootstrapperInterface, SearchPrerequisitesHonoursTheSwitches) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* fixture;
        int selected;
        std::vector<int32_t> states;
    } cases[] = {
        {L"", L"application-settings", 2, {kPrereqFound, kPrereqInstallFromPackage, kPrereqOpenSite}},
        {L"/noprereqs", L"application-settings", 0,
         {kPrereqNotEvaluated, kPrereqNotEvaluated, kPrereqNotEvaluated}},
        {L"/prereqs 1", L"application-settings", 1,
         {kPrereqNotForSystem, kPrereqInstallFromPackage, kPrereqNotForSystem}},
        // Without flag 0x2 the payload has no settings file to take prerequisites from.
        {L"", L"application-nosettings", 0, {kPrereqNotEvaluated, kPrereqNotEvaluated, kPrereqNotEvaluated}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.commandLine) + L" " + c.fixture);
        auto setup = MakeSetupWithSettings(c.commandLine, c.fixture, ThreePrerequisitesSettings());
        RecordingBootstrapperProgress progress;
        EXPECT_EQ(c.selected, setup->SearchPrerequisites(&progress));
        std::vector<int32_t> states;
        // The states are read from the setup's own options, because the search hands back only a
        // count and leaves its findings in the list.
        for (const Prerequisite& prerequisite : setup->GetSetupOptions()->Prerequisites)
            states.push_back(prerequisite.State);
        EXPECT_EQ(c.states, states);
        // Progress is announced once for the whole search, not once per entry. When nothing is
        // evaluated the action must not appear at all.
        if (c.selected > 0) {
            ASSERT_EQ(1u, progress.actions.size());
            EXPECT_EQ(L"Searching for prerequisites...", progress.actions[0]);
            EXPECT_EQ(std::make_pair(9, 0), progress.actionArguments[0]);
        } else {
            EXPECT_TRUE(progress.actions.empty());
        }
    }
}

TEST(BootstrapperInterface, SearchPrerequisitesAcceptsNoProgress) {
    auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings());
    EXPECT_EQ(2, setup->SearchPrerequisites(nullptr));
}

// Found, Missing and Site in the expected texts are the names of the three entries, not their
// states. In the last case below, the entry named Site is the one found, and the entries named
// Found and Missing are listed as missing.
TEST(BootstrapperInterface, PrereqPropertiesListFoundAndMissingByFirstState) {
    auto setup = MakeSetupWithSettings(L"", L"application-settings", ThreePrerequisitesSettings());
    std::vector<Prerequisite>& list = setup->GetSetupOptions()->Prerequisites;
    ASSERT_EQ(3u, list.size());
    list[0].FirstState = kPrereqFound;
    list[1].FirstState = kPrereqInstallFromPackage;
    list[1].ReturnValue = 3010;
    list[1].HasReturnValue = true;
    list[2].FirstState = kPrereqOpenSite;
    // The current state does not count, only the first search's.
    list[2].State = kPrereqFound;

    // The method appends to what the caller passes in, so the text already there has to stay in
    // front.
    std::vector<RcString> properties{L"KEEP=1"};
    setup->AppendPrereqProperties(properties);
    EXPECT_EQ((std::vector<std::wstring>{L"KEEP=1", L"MISSING_RV=3010", L"TW_FOUND_PREREQS=Found",
                                         L"TW_MISSING_PREREQS=Missing|Site"}),
              AsStd(properties));

    // Not selected counts as found, still missing as missing; not for this
    // system and not searched go in neither list. A return value without a
    // recorded flag, or without a name, is not passed on.
    struct Case {
        int32_t firstStates[3];
        std::vector<std::wstring> expected;
    } cases[] = {
        {{kPrereqNotSelected, kPrereqStillMissing, kPrereqNotForSystem},
         {L"TW_FOUND_PREREQS=Found", L"TW_MISSING_PREREQS=Missing"}},
        {{kPrereqNotEvaluated, kPrereqNotForSystem, kPrereqDownloaded}, {}},
        {{kPrereqDownload, kPrereqDownload, kPrereqFound},
         {L"TW_FOUND_PREREQS=Site", L"TW_MISSING_PREREQS=Found|Missing"}},
    };
    // The value 3010 stays in the entry while its flag is cleared. That MISSING_RV is absent from
    // every expected list below therefore shows that the flag decides, not the value.
    list[1].HasReturnValue = false;
    list[0].ReturnValue = 5;
    list[0].HasReturnValue = true;  // no RetValPropName
    for (const Case& c : cases) {
        for (size_t i = 0; i < 3; ++i)
            list[i].FirstState = c.firstStates[i];
        // A fresh list for each case, since appended texts would otherwise pile up from one case
        // to the next.
        std::vector<RcString> texts;
        setup->AppendPrereqProperties(texts);
        EXPECT_EQ(c.expected, AsStd(texts)) << c.firstStates[0] << c.firstStates[1] << c.firstStates[2];
    }
}

TEST(BootstrapperInterface, StepErrorStartsEmptyAndKeepsItsTextWithoutANewOne) {
    SetupApplication setup(L"", nullptr);
    IBootstrapper& bootstrapper = setup;
    EXPECT_EQ(kStepNone, bootstrapper.GetCurrentStep());
    // Filled beforehand to show that the output text is cleared even when there is no error to
    // report.
    RcString text = L"stale";
    EXPECT_EQ(0, bootstrapper.GetStepError(text));
    EXPECT_TRUE(text.IsEmpty());

    bootstrapper.SetStepError(static_cast<int32_t>(0xE0000024u), L"KB123 failed");
    // A null text replaces the code only: 1603 takes over, while the more specific message of the
    // earlier error stays available.
    bootstrapper.SetStepError(1603, nullptr);
    EXPECT_EQ(1603, bootstrapper.GetStepError(text));
    EXPECT_EQ(L"KB123 failed", text.Std());
}
