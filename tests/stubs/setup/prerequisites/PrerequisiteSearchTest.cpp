#include "stubs/setup/prerequisites/PrerequisiteSearch.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

SearchCriterion Criterion(int32_t type, const std::wstring& searchString = L"") {
    SearchCriterion criterion;
    criterion.SearchType = type;
    criterion.SearchString = searchString.c_str();
    return criterion;
}

std::vector<bool> Answers(const std::vector<PrerequisiteSearchResult>& results) {
    std::vector<bool> answers;
    for (const PrerequisiteSearchResult& result : results)
        answers.push_back(result.Found);
    return answers;
}

}  // namespace

TEST(PrerequisiteSearch, OperatorsCombineInOrderAndStopWhenDecided) {
    const SearchCriterion yes = Criterion(13);  // looks at nothing and holds
    const SearchCriterion no = Criterion(0, L"C:\\tw-not-there\\x.exe");
    struct Case {
        std::vector<SearchCriterion> criteria;
        int32_t op;
        bool found;
        std::vector<bool> answers;
    } cases[] = {
        {{}, 0, true, {}},
        {{}, 1, false, {}},
        {{}, 2, false, {}},
        {{yes, no, yes}, 0, false, {true, false}},
        {{yes, yes}, 0, true, {true, true}},
        {{no, yes, no}, 1, true, {false, true}},
        {{no, no}, 1, false, {false, false}},
        // Another operator keeps its start and looks at every criterion.
        {{yes, no}, 2, false, {true, false}},
        {{Criterion(-1), Criterion(99)}, 0, true, {true, true}},
    };
    SetupOptions options;
    for (const Case& c : cases) {
        PrerequisiteSearch search;
        std::vector<PrerequisiteSearchResult> results(3);  // emptied first
        EXPECT_EQ(c.found, search.Evaluate(c.criteria, results, c.op, false, options, 0)) << c.op;
        EXPECT_EQ(c.answers, Answers(results)) << c.op;
    }
}

TEST(PrerequisiteSearch, RegistryPresenceTests) {
    ScratchRegistryKey scratch;
    scratch.CreateSubkey(L"Product");
    scratch.SetString(L"Product", L"Version", L"1.0");
    const std::wstring key = L"HKEY_CURRENT_USER\\" + scratch.Path() + L"\\Product";
    const std::wstring shortRoot = L"HKCU\\" + scratch.Path() + L"\\Product";
    const std::wstring missingKey = L"HKCU\\" + scratch.Path() + L"\\Absent";
    struct Case {
        int32_t type;
        std::wstring path;
        bool found;
    } cases[] = {
        {kSearchRegistryKeyExists, key, true},
        {kSearchRegistryKeyExists, missingKey, false},
        {kSearchRegistryKeyExists, L"NoBackslash", false},
        {kSearchRegistryKeyMissing, missingKey, true},
        {kSearchRegistryKeyMissing, shortRoot, false},
        {kSearchRegistryValueExists, shortRoot + L"\\Version", true},
        {kSearchRegistryValueExists, shortRoot + L"\\Other", false},
        {kSearchRegistryValueExists, missingKey + L"\\Version", false},
        {kSearchRegistryValueMissing, shortRoot + L"\\Other", true},
        {kSearchRegistryValueMissing, key + L"\\Version", false},
    };
    SetupOptions options;
    for (const Case& c : cases) {
        for (bool use64BitView : {false, true}) {
            PrerequisiteSearch search;
            std::vector<PrerequisiteSearchResult> results;
            EXPECT_EQ(c.found, search.Evaluate({Criterion(c.type, c.path)}, results, 0, use64BitView, options, 0))
                << c.type << L" " << c.path;
        }
    }
}
