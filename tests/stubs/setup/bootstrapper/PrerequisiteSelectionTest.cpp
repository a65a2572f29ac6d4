/*
 * Checks how prerequisites are searched for, selected and copied, on records built in memory.
 * Entry combines a name, a location kind and criteria whose answers are known beforehand, Holds
 * and FindsNothing; the tests put such records into SetupOptions and call the search or the
 * selection on them. A search writes State, FirstState and Results into the record, and selection
 * changes the Selected flags of related entries, so the tests read everything back from the list
 * itself.
 */
#include "stubs/setup/bootstrapper/OsNames.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes text as the whole file.
// Search type 13 looks at nothing and holds; type 0 finds nothing here.
SearchCriterion Holds() {
    SearchCriterion criterion;
    criterion.SearchType = 13;
    return criterion;
}
SearchCriterion FindsNothing() {
    SearchCriterion criterion;
    criterion.SearchType = 0;
    criterion.SearchString = L"C:\\tw-not-there\\x.exe";
    return criterion;
}

// The defaults of Prerequisite stay in force for whatever is not set here, so tests that depend on
// the operator, size or language set it afterwards.
Prerequisite Entry(const wchar_t* name, int32_t kind, std::vector<SearchCriterion> criteria,
                   const wchar_t* options = L"") {
    Prerequisite prerequisite;
    prerequisite.Name = name;
    prerequisite.LocationKind = kind;
    prerequisite.Criteria = std::move(criteria);
    prerequisite.Options = options;
    // Derived from the option letters, so Options must be assigned first. A test that passes L"xi"
    // or L"i" gets an entry that is always installed.
    prerequisite.AlwaysInstall = prerequisite.HasOption(L'i');
    return prerequisite;
}

}  // namespace

// Operator 0 needs all criteria to hold and operator 1 needs one. With a miss followed by a hit,
// operator 0 stops after one result and the location decides the state, while operator 1 goes on
// to the second and reports found. An empty list counts as fulfilled under "all" but not under
// "any".
TEST(PrerequisiteSearchState, StateFollowsTheAnswerAndTheLocation) {
    struct Case {
        const char* what;
        Prerequisite prerequisite;
        int32_t op;
        int32_t state;
        // The number of criteria actually evaluated, which shows where the search stopped.
        size_t results;
    } cases[] = {
        {"found", Entry(L"a", kLocationSetupFile, {Holds()}), 0, kPrereqFound, 1},
        {"setup file", Entry(L"a", kLocationSetupFile, {FindsNothing()}), 0, kPrereqInstallFromPackage, 1},
        {"download", Entry(L"a", kLocationUrl, {FindsNothing()}), 0, kPrereqDownload, 1},
        {"site", Entry(L"a", kLocationSite, {FindsNothing()}), 0, kPrereqOpenSite, 1},
        {"no criteria, all", Entry(L"a", kLocationSite, {}), 0, kPrereqFound, 0},
        {"no criteria, any", Entry(L"a", kLocationSite, {}), 1, kPrereqOpenSite, 0},
        {"all stops at the first miss", Entry(L"a", kLocationUrl, {FindsNothing(), Holds()}), 0, kPrereqDownload, 1},
        {"any goes on after a miss", Entry(L"a", kLocationUrl, {FindsNothing(), Holds()}), 1, kPrereqFound, 2},
        {"always install is not searched", Entry(L"a", kLocationSetupFile, {Holds()}, L"xi"), 0,
         kPrereqInstallFromPackage, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupOptions options;
        // Must be set before push_back, which stores a copy of the record.
        c.prerequisite.Operator = c.op;
        options.Prerequisites.push_back(c.prerequisite);
        options.SearchPrerequisite(0, false);
        const Prerequisite& result = options.Prerequisites[0];
        EXPECT_EQ(c.state, result.State);
        // The first search fills both states alike; they can differ only after a repeated one.
        EXPECT_EQ(c.state, result.FirstState);
        EXPECT_EQ(c.results, result.Results.size());
    }
}

// FirstState records what the first search found, and a repeated search, marked by true as the
// second argument, updates only State.
TEST(PrerequisiteSearchState, LaterSearchesKeepTheFirstState) {
    SetupOptions options;
    options.Prerequisites.push_back(Entry(L"always", kLocationSetupFile, {}, L"i"));
    options.Prerequisites.push_back(Entry(L"plain", kLocationUrl, {FindsNothing()}));
    for (int i = 0; i < 2; ++i)
        options.SearchPrerequisite(i, false);
    EXPECT_EQ(kPrereqInstallFromPackage, options.Prerequisites[0].State);

    options.Prerequisites[1].Criteria = {Holds()};  // installed meanwhile
    for (int i = 0; i < 2; ++i)
        options.SearchPrerequisite(i, true);
    // The first search skips an entry that is always installed, but the repeated one evaluates it.
    // With no criteria to fail, it comes out as found.
    EXPECT_EQ(kPrereqFound, options.Prerequisites[0].State);
    EXPECT_EQ(kPrereqInstallFromPackage, options.Prerequisites[0].FirstState);
    EXPECT_EQ(kPrereqFound, options.Prerequisites[1].State);
    EXPECT_EQ(kPrereqDownload, options.Prerequisites[1].FirstState);
}

// All three entries have a criterion that holds, so any search would turn them into found. The
// unchanged state together with the empty results shows that no criterion was looked at, in the
// first search or in a repeated one.
TEST(PrerequisiteSearchState, OtherSystemsAndLeftOutEntriesAreNeverSearched) {
    const RcString system = OsNames::ForRunningSystem().GetDetailedName();
    SetupOptions options;
    Prerequisite wrongOs = Entry(L"wrong os", kLocationSetupFile, {Holds()});
    // Naming the running system rules the entry out. Both lists are filled, so the outcome does
    // not depend on which of them is consulted.
    wrongOs.WinNTVersions = system;
    wrongOs.WinNT64Versions = system;
    options.Prerequisites.push_back(wrongOs);
    Prerequisite leftOut = Entry(L"left out", kLocationSetupFile, {Holds()});
    leftOut.State = kPrereqNotForSystem;  // as "/prereqs" leaves it
    options.Prerequisites.push_back(leftOut);
    Prerequisite wrongLanguage = Entry(L"wrong language", kLocationSetupFile, {Holds()});
    wrongLanguage.LanguageList = L"1;";  // no system has language 1
    options.Prerequisites.push_back(wrongLanguage);

    for (bool again : {false, true}) {
        for (int i = 0; i < 3; ++i) {
            options.SearchPrerequisite(i, again);
            EXPECT_EQ(kPrereqNotForSystem, options.Prerequisites[i].State) << i << again;
            EXPECT_TRUE(options.Prerequisites[i].Results.empty()) << i << again;
        }
    }
}

TEST(PrerequisiteSelection, ChildrenFollowAndParentsAreDrawnIn) {
    // parent (to download) <- child (to install), and a found grandchild.
    auto make = [](int32_t childState) {
        std::unique_ptr<SetupOptions> options(new SetupOptions);
        Prerequisite parent = Entry(L"Parent", kLocationUrl, {});
        parent.State = kPrereqDownload;
        Prerequisite child = Entry(L"Child", kLocationSetupFile, {});
        child.State = childState;
        child.ParentPrereq = L"Parent";
        Prerequisite other = Entry(L"parent", kLocationSetupFile, {});  // names compare exactly
        other.State = kPrereqInstallFromPackage;
        options->Prerequisites = {parent, child, other};
        return options;
    };
    // Gathers the flags in list order, so one comparison covers the entry that was changed and
    // those that must stay as they were.
    auto selected = [](const SetupOptions& options) {
        std::vector<bool> flags;
        for (const Prerequisite& prerequisite : options.Prerequisites)
            flags.push_back(prerequisite.Selected);
        return flags;
    };

    auto options = make(kPrereqInstallFromPackage);
    // The result is an index into the list, and -1 when the entry has no parent.
    EXPECT_EQ(0, options->FindParentPrerequisite(1));
    EXPECT_EQ(-1, options->FindParentPrerequisite(0));
    // Selecting the child pulls in its parent at index 0. The third entry stays out, since its
    // name differs from the parent's in case.
    options->SelectPrerequisite(1, true);
    EXPECT_EQ((std::vector<bool>{true, true, false}), selected(*options));
    // A child cannot stay selected without its parent, so clearing the parent clears both;
    // selecting the parent again brings the child back.
    options->SelectPrerequisite(0, false);
    EXPECT_EQ((std::vector<bool>{false, false, false}), selected(*options));
    options->SelectPrerequisite(0, true);
    EXPECT_EQ((std::vector<bool>{true, true, false}), selected(*options));

    // Selecting the parent leaves a child that is present (or not for this
    // system) unselected; deselecting the child leaves the parent alone.
    for (int32_t childState : {kPrereqFound, kPrereqNotForSystem, kPrereqDownloaded}) {
        auto present = make(childState);
        present->SelectPrerequisite(0, true);
        EXPECT_EQ((std::vector<bool>{true, false, false}), selected(*present)) << childState;
    }
    // These options still have parent and child selected from the steps above, so only the child's
    // flag drops.
    options->SelectPrerequisite(1, false);
    EXPECT_EQ((std::vector<bool>{true, false, false}), selected(*options));

    // A parent that is present is not drawn in; a missing parent name is skipped.
    auto found = make(kPrereqInstallFromPackage);
    // The parent is already present, so selecting the child must leave it unselected. The third
    // entry names a parent that is not in the list and is still selected itself.
    found->Prerequisites[0].State = kPrereqFound;
    found->Prerequisites[2].ParentPrereq = L"Nobody";
    found->SelectPrerequisite(1, true);
    found->SelectPrerequisite(2, true);
    EXPECT_EQ((std::vector<bool>{false, true, true}), selected(*found));
}

TEST(PrerequisiteSelection, SearchAllSelectsWhatIsMissingAndMarksDownloads) {
    ScratchFolder folder;
    {
        // The sizes are the point: five bytes match the ExactSize of 5 set below, four do not.
        WriteTextFile(folder.File(L"right.exe"), "12345");
        WriteTextFile(folder.File(L"wrong.exe"), "1234");
    }
    SetupOptions options;
    options.General.DownloadFolder = folder.Path().c_str();
    // The last part of each address is the name of a file that may lie in the download folder,
    // which is how an earlier download is recognised.
    auto download = [](const wchar_t* name, const wchar_t* url) {
        Prerequisite prerequisite = Entry(name, kLocationUrl, {FindsNothing()});
        prerequisite.Location = url;
        prerequisite.ExactSize = 5;
        return prerequisite;
    };
    options.Prerequisites = {
        download(L"right size", L"http://localhost/files/right.exe"),
        download(L"wrong size", L"http://localhost/files/wrong.exe"),
        download(L"absent", L"http://localhost/files/absent.exe"),
        download(L"local", L"FILE:///C:/tw-not-there/local.exe"),
        Entry(L"present", kLocationSetupFile, {Holds()}),
        Entry(L"site", kLocationSite, {FindsNothing()}),
    };
    // Counts the entries not found: four downloads and the site. The present one is left out.
    EXPECT_EQ(5, options.SearchAll());
    struct Expected {
        int32_t state;
        bool downloaded;
        bool selected;
    } expected[] = {
        {kPrereqDownload, true, true},  {kPrereqDownload, false, true}, {kPrereqDownload, false, true},
        {kPrereqDownload, true, true},  {kPrereqFound, false, false},   {kPrereqOpenSite, false, true},
    };
    for (size_t i = 0; i < options.Prerequisites.size(); ++i) {
        const Prerequisite& prerequisite = options.Prerequisites[i];
        EXPECT_EQ(expected[i].state, prerequisite.State) << prerequisite.Name.GetString();
        EXPECT_EQ(expected[i].downloaded, prerequisite.Downloaded) << prerequisite.Name.GetString();
        EXPECT_EQ(expected[i].selected, prerequisite.Selected) << prerequisite.Name.GetString();
    }
}

// The state and the results belong to one record's own search and must survive a copy. The source
// is therefore given a different state and two results, so that copying them by mistake would
// show.
TEST(PrerequisiteRecord, CopyFromTakesTheSettingsNotTheSearch) {
    Prerequisite source = Entry(L"src", kLocationUrl, {Holds(), FindsNothing()}, L"mi");
    source.Folder = L"sub?y.exe";
    source.ExactSize = 9;
    source.State = kPrereqFound;
    source.Results.resize(2);
    Prerequisite copy;
    copy.State = kPrereqDownload;
    copy.CopyFrom(source);
    source.Criteria[0].SearchString = L"changed";  // a deep copy
    EXPECT_EQ(L"src", copy.Name.Std());
    EXPECT_EQ(kLocationUrl, copy.LocationKind);
    EXPECT_EQ(L"sub?y.exe", copy.Folder.Std());
    EXPECT_EQ(9, copy.ExactSize);
    ASSERT_EQ(2u, copy.Criteria.size());
    // Holds() leaves the search string empty, so a copy that shared its criteria with the source
    // would now read "changed".
    EXPECT_TRUE(copy.Criteria[0].SearchString.IsEmpty());
    EXPECT_TRUE(copy.AlwaysInstall);
    EXPECT_EQ(kPrereqDownload, copy.State);
    EXPECT_TRUE(copy.Results.empty());
}

TEST(PrerequisiteRecord, StateSentences) {
    EXPECT_STREQ(L"An acceptable version was found.", GetPrerequisiteStateText(kPrereqFound));
    EXPECT_STREQ(L"No acceptable version found. It must be downloaded manually from a site.",
                 GetPrerequisiteStateText(kPrereqOpenSite));
    EXPECT_STREQ(L"Not selected for install.", GetPrerequisiteStateText(kPrereqNotSelected));
    // States without a sentence of their own, and values outside the range such as -1, give a
    // fixed text, so callers need no null check.
    EXPECT_STREQ(L"Undefined", GetPrerequisiteStateText(kPrereqNotEvaluated));
    EXPECT_STREQ(L"Undefined", GetPrerequisiteStateText(-1));
}
