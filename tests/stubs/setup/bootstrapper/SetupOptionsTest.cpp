/*
 * Exercises the options object by writing its fields directly and checking what its methods derive
 * from them: UI letters, stage texts, folders, product codes per language and the prerequisites
 * chosen on the command line. Several methods write their result back into the same fields, so a
 * value can differ before and after the first call. The tests therefore use a new object wherever
 * a case must not inherit such a result.
 */
#include "stubs/setup/bootstrapper/SetupOptions.h"

#include "platform/core/FileUtil.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>

namespace {

TEST(SetupOptions, UiLetters) {
    enum Change { kQuietOn, kQuietOff, kBasicOn, kBasicOff };
    // Switching one letter on removes the other: "qb" with quiet on gives "q", and "q" with basic
    // on gives "b". Switching off removes only the first occurrence, so "xqyq" becomes "xyq". A
    // letter already present is not added twice, but case counts: "Q" is not "q" and becomes "Qq".
    struct Case {
        const wchar_t* before;
        Change change;
        const wchar_t* after;
    } cases[] = {
        {L"qb", kQuietOn, L"q"},   {L"q", kBasicOn, L"b"},     {L"xqyq", kQuietOff, L"xyq"},
        {L"", kQuietOn, L"q"},     {L"u", kBasicOn, L"ub"},    {L"bub", kBasicOff, L"ub"},
        {L"b", kQuietOff, L"b"},   {L"Q", kQuietOn, L"Qq"},    {L"q", kQuietOn, L"q"},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        options.General.Options = c.before;
        switch (c.change) {
        case kQuietOn: options.SetQuietUi(true); break;
        case kQuietOff: options.SetQuietUi(false); break;
        case kBasicOn: options.SetBasicUi(true); break;
        case kBasicOff: options.SetBasicUi(false); break;
        }
        EXPECT_EQ(std::wstring(c.after), options.General.Options.Std()) << c.before << " change " << c.change;
    }
}

TEST(SetupOptions, StageTextsFallBackToTheirResources) {
    SetupOptions options;
    EXPECT_EQ(L"Searching for prerequisites...", options.GetStageText(kStageSearchPrereq).Std());
    EXPECT_EQ(L"Downloading %s", options.GetStageText(kStageDownloadingPrereq).Std());
    EXPECT_EQ(L"Installing %s", options.GetStageText(kStageInstallingPrereq).Std());
    EXPECT_EQ(L"Opening site of %s", options.GetStageText(kStageOpenSitePrereq).Std());
    // Stages without a default text give an empty string, and so do numbers outside the range such
    // as 6 and -1.
    EXPECT_EQ(L"", options.GetStageText(kStageExtractPrereq).Std());
    EXPECT_EQ(L"", options.GetStageText(kStageOpenSiteWaitPrereq).Std());
    EXPECT_EQ(L"", options.GetStageText(6).Std());
    EXPECT_EQ(L"", options.GetStageText(-1).Std());

    options.SetStageText(L"Fetching %s", kStageDownloadingPrereq);
    options.SetStageText(L"Unpacking %s", kStageExtractPrereq);
    // An index past the last stage is dropped without storing anything, as the empty text read
    // back at the end shows.
    options.SetStageText(L"ignored", 6);
    EXPECT_EQ(L"Fetching %s", options.GetStageText(kStageDownloadingPrereq).Std());
    EXPECT_EQ(L"Unpacking %s", options.GetStageText(kStageExtractPrereq).Std());
    EXPECT_EQ(L"", options.GetStageText(6).Std());
}

// Asks the shell for the folder, so the expected paths hold on whatever drive Windows keeps its
// programs. EXPECT is used because ASSERT cannot leave a function that returns a value.
std::wstring ProgramFilesFolder() {
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path)));
    return path;
}

TEST(SetupOptions, FoldersAreResolvedOnFirstUse) {
    SetupOptions options;
    // Names the folder below the temporary folder that is used when no extraction folder is given.
    options.General.DefaultProdCode = L"{AAAAAAAA-2222-3333-4444-555555555555}";
    // Blanks and dots at the end of each folder name are to be removed: "Vendor. " becomes
    // "Vendor" and "Downloads " becomes "Downloads", with a backslash added at the end.
    options.General.DownloadFolder = L"[ProgramFilesFolder]Vendor. \\Downloads ";
    ASSERT_TRUE(options.General.ExtractionFolder.IsEmpty());

    const std::wstring temp = FileUtil::GetTempFolder().Std();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp + L"{AAAAAAAA-2222-3333-4444-555555555555}\\", options.GetExtractionFolder().Std());
    EXPECT_EQ(ProgramFilesFolder() + L"\\Vendor\\Downloads\\", options.GetDownloadFolder().Std());

    // Later calls return the stored field as it stands.
    options.General.DownloadFolder = L"[ProgramFilesFolder]Other";
    // The placeholder comes back unexpanded, because the first call already marked the folder as
    // resolved.
    EXPECT_EQ(L"[ProgramFilesFolder]Other", options.GetDownloadFolder().Std());

    // Each options object resolves its own fields.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TW_OPTIONS_TEST_DIR", L"C:\\Data"));
    SetupOptions second;
    second.General.ExtractionFolder = L"%TW_OPTIONS_TEST_DIR%\\x. ";
    EXPECT_EQ(L"C:\\Data\\x\\", second.GetExtractionFolder().Std());
    SetEnvironmentVariableW(L"TW_OPTIONS_TEST_DIR", nullptr);
}

TEST(SetupOptions, ProductCodeForLanguageMatchesWholeNumbers) {
    const wchar_t* const kDefault = L"{00000000-0000-0000-0000-000000000000}";
    // Each code contains the other language's number on purpose, so a plain text search for 1031
    // or 1033 could stop inside the wrong code.
    const wchar_t* const kEnglish = L"{10330000-1031-1031-1031-103110311031}";
    const wchar_t* const kGerman = L"{10310000-1033-1033-1033-103310331033}";
    const std::wstring both = std::wstring(L"1033:") + kEnglish + L" 1031:" + kGerman;
    // A number matches only as a whole, followed by a colon or an equals sign and then a code. So
    // 103 does not match 1033, 1033 does not match 10331, and "1033:" with nothing behind it gives
    // no result.
    struct Case {
        std::wstring codes;
        LANGID language;
        std::wstring expected;
    } cases[] = {
        {both, 1033, kEnglish},
        {both, 1031, kGerman},
        {std::wstring(L"1031=") + kGerman, 1031, kGerman},
        // Entries may follow each other without blanks: the codes have a fixed length.
        {std::wstring(L"1033:") + kEnglish + L"1031:" + kGerman, 1031, kGerman},
        // Numbers inside the codes, or longer numbers, never match.
        {both, 1, L""},
        {both, 103, L""},
        {std::wstring(L"10331:") + kEnglish, 1033, L""},
        {std::wstring(L"1031:") + kEnglish, 3, L""},
        {L"", 1033, L""},
        {L"1033:", 1033, L""},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        // Set so that the empty expectations mean something: a language that is not found gives an
        // empty text and not this default.
        options.General.DefaultProdCode = kDefault;
        options.General.ProductCode = c.codes;
        EXPECT_EQ(c.expected, options.GetProductCodeForLanguage(c.language).Std()) << c.codes << " / " << c.language;
    }
}

TEST(SetupOptions, PrereqsOptionLeavesOnlyTheListedOnesToSearch) {
    // The list holds zero-based positions. "1,7" leaves entry 1 to be searched, marks 0 and 2 as
    // not for this system and ignores 7, since there are three entries. An empty list marks all
    // three but does not count as given on the command line.
    struct Case {
        const wchar_t* list;
        std::vector<int32_t> states;
        bool fromCommandLine;
    } cases[] = {
        {L"1,7", {kPrereqNotForSystem, kPrereqNotEvaluated, kPrereqNotForSystem}, true},
        {L"0,2", {kPrereqNotEvaluated, kPrereqNotForSystem, kPrereqNotEvaluated}, true},
        // Parts without a number do not pick the first entry.
        {L"2,,x,", {kPrereqNotForSystem, kPrereqNotForSystem, kPrereqNotEvaluated}, true},
        {L" 1 ,-1,-", {kPrereqNotForSystem, kPrereqNotEvaluated, kPrereqNotForSystem}, true},
        {L"", {kPrereqNotForSystem, kPrereqNotForSystem, kPrereqNotForSystem}, false},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        options.Prerequisites.resize(3);
        // Starts as found to show that the old state does not survive: a listed entry goes back to
        // not evaluated, and an unlisted one is ruled out.
        options.Prerequisites[1].State = kPrereqFound;
        options.ApplyPrereqsOption(c.list);
        std::vector<int32_t> states;
        for (const Prerequisite& prerequisite : options.Prerequisites)
            states.push_back(prerequisite.State);
        EXPECT_EQ(c.states, states) << c.list;
        EXPECT_EQ(c.fromCommandLine, options.PrereqsFromCommandLine) << c.list;
    }
}

TEST(SetupOptions, PayloadFilePathNeedsAnOwner) {
    SetupOptions options;
    // Without an owner there is no payload to resolve the name against, so the result is empty and
    // not the bare file name.
    EXPECT_EQ(L"", options.GetPayloadFilePath(L"runtime.exe").Std());
}

}  // namespace
