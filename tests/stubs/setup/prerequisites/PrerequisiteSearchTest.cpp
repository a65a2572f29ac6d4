/*
 * Checks PrerequisiteSearch against real registry keys, files, a child process and an installed
 * package, all created by the tests. Criteria are built by small helpers and mostly evaluated one
 * at a time through EvaluateOne, which returns the overall answer together with the values found
 * on the way. Both matter: many cases expect a failed answer and still expect the values that were
 * seen. The list of fixed drives is replaced through a seam, and the payload lookup through a
 * derived options class. The last test installs a product on the machine and removes it again.
 */
#include "stubs/setup/prerequisites/PrerequisiteSearch.h"
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include "stubs/setup/prerequisites/PrerequisiteSearchSeams.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchRegistryKey.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::wstring>;

// The type is a plain number so that tests can also pass values that have no named constant. Empty
// version texts mean no bound.
SearchCriterion Criterion(int32_t type, const std::wstring& searchString = L"", const wchar_t* verMin = L"",
                          const wchar_t* verMax = L"") {
    SearchCriterion criterion;
    criterion.SearchType = type;
    criterion.SearchString = searchString.c_str();
    criterion.VerMin = verMin;
    criterion.VerMax = verMax;
    return criterion;
}

// There is one answer for each criterion that was looked at, so the length shows where the
// evaluation stopped.
std::vector<bool> Answers(const std::vector<PrerequisiteSearchResult>& results) {
    std::vector<bool> answers;
    for (const PrerequisiteSearchResult& result : results)
        answers.push_back(result.Found);
    return answers;
}

Values Found(const PrerequisiteSearchResult& result) {
    Values values;
    for (const RcString& value : result.FoundValues)
        values.push_back(value.Std());
    return values;
}

// One criterion evaluated alone; its result is kept for inspection.
struct Single {
    bool holds = false;
    PrerequisiteSearchResult result;
};

// Uses operator 0, under which the overall answer for a single criterion is that criterion's own
// answer. If there is not exactly one result, the default one stays in place and the checks on its
// values see nothing.
Single EvaluateOne(const SearchCriterion& criterion, SetupOptions& options, bool use64BitView = false) {
    PrerequisiteSearch search;
    std::vector<PrerequisiteSearchResult> results;
    Single single;
    single.holds = search.Evaluate({criterion}, results, 0, use64BitView, options, 0);
    if (results.size() == 1) single.result = results[0];
    return single;
}

// A copy of this test program with its fixed file version patched.
void WriteVersionedFile(const std::wstring& path, WORD major, WORD minor) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The test program serves as the template because it is at hand and carries a version
    // resource. The ASSERT checks require this helper to return void.
    ASSERT_TRUE(CopyFileW(self, path.c_str(), FALSE)) << GetLastError();
    // Opened without sharing; the holder closes the handle on return, and only then can the search
    // open the file.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.IsValid());
    std::vector<char> bytes(GetFileSize(file.Get(), nullptr));
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    // The fixed part follows the resource's key; the signature's value also
    // appears in code, so it is looked for after the key only.
    const std::wstring key = L"VS_VERSION_INFO";
    const char* keyBytes = reinterpret_cast<const char*>(key.c_str());
    // The key is stored in the file as UTF-16, so its wide characters are compared byte by byte,
    // without the terminator.
    const auto at = std::search(bytes.begin(), bytes.end(), keyBytes, keyBytes + key.size() * sizeof(wchar_t));
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};  // VS_FIXEDFILEINFO
    // The search starts at the key. If the key was not found, it starts at the end and finds
    // nothing either. The cast is needed because bytes above 0x7F are negative where char is
    // signed and would not equal the unsigned ones.
    const auto fixed = std::search(at, bytes.end(), signature, signature + 4,
                                   [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
    if (at != bytes.end() && fixed != bytes.end()) {
        // The file version is two DWORDs with the major number in the high word of the first. For
        // 2 and 5 that gives 0x00020005 and 0, read back as 2.5.0.0.
        const DWORD version[2] = {MAKELONG(minor, major), 0};
        // The version fields start 8 bytes into the fixed part, behind the signature and the
        // structure version.
        SetFilePointer(file.Get(), static_cast<LONG>(fixed - bytes.begin() + 8), nullptr, FILE_BEGIN);
        ASSERT_TRUE(WriteFile(file.Get(), version, sizeof(version), &done, nullptr));
        return;
    }
    FAIL() << "no fixed file version in the test program";
}

// Read by TestDriveRoots, which is a plain function and cannot carry the list itself. A test fills
// it before it sets the seam.
std::vector<std::wstring> g_driveRoots;
std::vector<std::wstring> TestDriveRoots() {
    return g_driveRoots;
}

// The payload of the probe tests: "probe.exe" is the system's command
// interpreter, every other name is unknown.
class ProbeOptions : public SetupOptions {
public:
    // An unknown name yields an empty path, which the probe must treat as a failed criterion.
    RcString GetPayloadFilePath(const RcString& fileName) override {
        if (fileName != L"probe.exe") return RcString();
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        return RcString(system) + L"\\cmd.exe";
    }
};

}  // namespace

// Operator 0 starts with true and stops at the first failure: yes, no, yes gives the answers true,
// false, and the third is not looked at. Operator 1 starts with false and stops at the first
// success. With no criteria the start value is the result. Types without a meaning, such as -1 and
// 99, hold.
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
        // Filled with three entries on purpose; if Evaluate only appended, the cases without
        // criteria would return three answers instead of none.
        std::vector<PrerequisiteSearchResult> results(3);  // emptied first
        EXPECT_EQ(c.found, search.Evaluate(c.criteria, results, c.op, false, options, 0)) << c.op;
        EXPECT_EQ(c.answers, Answers(results)) << c.op;
    }
}

// For the value types the last part of the path is the value name and the rest is the key. Long
// and short root names must give the same result, and a missing key also means a missing value.
// Each case runs in both registry views with the same expected answer.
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
            EXPECT_EQ(c.found, EvaluateOne(Criterion(c.type, c.path), options, use64BitView).holds)
                << c.type << L" " << c.path;
        }
    }
}

TEST(PrerequisiteSearch, RegistryReadsKeepWhatTheyFound) {
    ScratchRegistryKey scratch;
    scratch.CreateSubkey(L"P\\1.0");
    scratch.CreateSubkey(L"P\\2.5");
    scratch.SetString(L"P", L"Text", L"9");
    scratch.SetDword(L"P", L"Number", 16);
    // Three characters without a terminator, which the registry accepts for REG_SZ. The reader
    // must end the text by the stored size to get 3.1 and must not run on past the data.
    const wchar_t unterminated[] = {L'3', L'.', L'1'};
    scratch.SetRaw(L"P", L"Raw", REG_SZ, unterminated, sizeof(unterminated));
    // The literal adds its own null after the written one, so the data ends with the two nulls
    // that a REG_MULTI_SZ list needs.
    const wchar_t multi[] = L"a\0b\0";
    scratch.SetRaw(L"P", L"Multi", REG_MULTI_SZ, multi, sizeof(multi));
    const BYTE binary[] = {1, 2};
    scratch.SetRaw(L"P", L"Binary", REG_BINARY, binary, sizeof(binary));
    const std::wstring p = L"HKCU\\" + scratch.Path() + L"\\P";

    // The version range decides the answer but does not filter the values: with a minimum of 3.0
    // the subkey search fails and still returns 1.0 and 2.5. A key without subkeys or values gives
    // an empty list and fails even without a range.
    struct Case {
        SearchCriterion criterion;
        bool holds;
        Values values;
        const wchar_t* text;  // the kept value text of the content test
    } cases[] = {
        {Criterion(kSearchRegistrySubkeys, p), true, {L"1.0", L"2.5"}, L""},
        {Criterion(kSearchRegistrySubkeys, p, L"2.0"), true, {L"1.0", L"2.5"}, L""},
        {Criterion(kSearchRegistrySubkeys, p, L"3.0"), false, {L"1.0", L"2.5"}, L""},
        {Criterion(kSearchRegistrySubkeys, p + L"\\1.0"), false, {}, L""},
        {Criterion(kSearchRegistryValue, p + L"\\Text"), true, {L"9"}, L""},
        {Criterion(kSearchRegistryValue, p + L"\\Raw", L"3.0", L"3.5"), true, {L"3.1"}, L""},
        {Criterion(kSearchRegistryValue, p + L"\\Absent"), false, {}, L""},
        {Criterion(kSearchRegistryValueNames, p), true, {L"Binary", L"Multi", L"Number", L"Raw", L"Text"}, L""},
        {Criterion(kSearchRegistryValueNames, p + L"\\2.5"), false, {}, L""},
    };
    SetupOptions options;
    for (const Case& c : cases) {
        const Single single = EvaluateOne(c.criterion, options);
        SCOPED_TRACE(testing::Message() << c.criterion.SearchType << " " << c.criterion.SearchString.GetString());
        EXPECT_EQ(c.holds, single.holds);
        Values found = Found(single.result);
        std::sort(found.begin(), found.end());  // enumeration order is the registry's
        EXPECT_EQ(c.values, found);
    }

    // The text read is kept whether or not the comparison holds, as for 9 against G10. A DWORD is
    // turned into decimal text, so 16 matches M16. Binary data and an absent value give no text
    // and fail, even with the empty operands that C and X accept for ordinary text.
    struct ContentCase {
        const wchar_t* value;
        const wchar_t* ref;
        bool holds;
        const wchar_t* text;
    } contents[] = {
        {L"Text", L"G10", false, L"9"},
        {L"Text", L"M9", true, L"9"},
        {L"Number", L"M16", true, L"16"},
        {L"Multi", L"Sa", true, L"a\0b"},
        {L"Binary", L"C", false, L""},
        {L"Absent", L"X", false, L""},
    };
    for (const ContentCase& c : contents) {
        SearchCriterion criterion = Criterion(kSearchRegistryContent, p + L"\\" + c.value);
        criterion.RefContent = c.ref;
        const Single single = EvaluateOne(criterion, options);
        EXPECT_EQ(c.holds, single.holds) << c.value << L" " << c.ref;
        // The text of the multi-string has a null in the middle. Built from c.text it would end
        // after the a, so its length of 3 is given explicitly.
        const std::wstring expected = std::wstring(c.value) == L"Multi" ? std::wstring(L"a\0b", 3) : c.text;
        EXPECT_EQ(expected, single.result.FoundText.Std()) << c.value;
    }
}

TEST(PrerequisiteSearch, AnUnknownRootReadsFromHkeyUsers) {
    ScratchRegistryKey scratch;
    scratch.CreateSubkey(L"Product");
    // Redirects HKEY_USERS to the scratch key, so that a lookup there finds Product without
    // touching the real hive. The second check shows that a known root does not end up there.
    PredefinedKeyOverride users(HKEY_USERS, scratch.Get());
    SetupOptions options;
    EXPECT_TRUE(EvaluateOne(Criterion(kSearchRegistryKeyExists, L"HKXX\\Product"), options).holds);
    EXPECT_FALSE(EvaluateOne(Criterion(kSearchRegistryKeyExists, L"HKCU\\Product"), options).holds);
}

// The tree holds version 1.0 in a, 2.5 in a\c and a file without a version in b. The number after
// the question mark says how many folder levels below the start are searched as well: 0 finds
// nothing at the root, 1 reaches a, 2 reaches a\c.
TEST(PrerequisiteSearch, FileVersionsBelowTheFolderAndOnEveryFixedDrive) {
    ScratchFolder scratch;
    const std::wstring root = scratch.Path();
    CreateDirectoryW((root + L"\\a").c_str(), nullptr);
    CreateDirectoryW((root + L"\\a\\c").c_str(), nullptr);
    CreateDirectoryW((root + L"\\b").c_str(), nullptr);
    WriteVersionedFile(root + L"\\a\\tool.exe", 1, 0);
    WriteVersionedFile(root + L"\\a\\c\\tool.exe", 2, 5);
    // Has the right name but no version, so it must neither be listed as a value nor end the
    // search.
    WriteTextFile(root + L"\\b\\tool.exe", "no version resource");
    SetEnvironmentVariableW(L"TW_SEARCH_ROOT", root.c_str());
    // One root ends with a backslash and the other does not; the file name must be joined
    // correctly to both. The first contains just the file without a version, so the search has to
    // move on to the second.
    g_driveRoots = {root + L"\\b\\", root};
    ScopedPrerequisiteSearchSeams seams(PrerequisiteSearchSeams{&TestDriveRoots});

    // A folder's own file comes before its subfolders, so the values' order
    // does not depend on the order of the folder listing.
    struct Case {
        SearchCriterion criterion;
        bool holds;
        Values values;
    } cases[] = {
        {Criterion(kSearchFileVersion, root + L"\\tool.exe"), false, {}},
        {Criterion(kSearchFileVersion, root + L"\\a\\tool.exe"), true, {L"1.0.0.0"}},
        {Criterion(kSearchFileVersion, L"%TW_SEARCH_ROOT%\\a\\tool.exe"), true, {L"1.0.0.0"}},
        {Criterion(kSearchFileVersion, root + L"\\b\\tool.exe"), false, {}},
        {Criterion(kSearchFileVersion, root + L"\\tool.exe?1"), true, {L"1.0.0.0"}},
        {Criterion(kSearchFileVersion, root + L"\\tool.exe?1", L"2.0"), false, {L"1.0.0.0"}},
        // Without a range the first file found ends the search.
        {Criterion(kSearchFileVersion, root + L"\\tool.exe?2"), true, {L"1.0.0.0"}},
        {Criterion(kSearchFileVersion, root + L"\\tool.exe?2", L"2.0"), true, {L"1.0.0.0", L"2.5.0.0"}},
        {Criterion(kSearchFileVersion, root + L"\\tool.exe?2", L"3.0"), false, {L"1.0.0.0", L"2.5.0.0"}},
        // A bare name: each fixed drive's root, with the depth.
        {Criterion(kSearchFileVersion, L"tool.exe"), false, {}},
        {Criterion(kSearchFileVersion, L"tool.exe?1"), true, {L"1.0.0.0"}},
        {Criterion(kSearchFileVersion, L"tool.exe?2", L"2.0"), true, {L"1.0.0.0", L"2.5.0.0"}},
    };
    SetupOptions options;
    for (const Case& c : cases) {
        for (bool use64BitView : {false, true}) {
            const Single single = EvaluateOne(c.criterion, options, use64BitView);
            SCOPED_TRACE(testing::Message() << c.criterion.SearchString.GetString() << " "
                                            << c.criterion.VerMin.GetString() << ".."
                                            << c.criterion.VerMax.GetString());
            EXPECT_EQ(c.holds, single.holds);
            EXPECT_EQ(c.values, Found(single.result));
        }
    }
    // The variable belongs to the whole process and would otherwise stay set for later tests.
    SetEnvironmentVariableW(L"TW_SEARCH_ROOT", nullptr);
}

// The command interpreter ends with the number given after exit, so the command line directly sets
// what the search sees: 0 holds, 3 does not. The answer is the same with WND_HIDE and with an
// empty reference. A name the payload does not know fails without a program to start.
TEST(PrerequisiteSearch, ProbeProgramHoldsWhenItEndsWithZero) {
    ScratchFolder scratch;
    const std::wstring marker = scratch.File(L"probe-ran.txt");
    ASSERT_EQ(std::wstring::npos, marker.find(L' ')) << "the marker command needs a path without blanks";
    auto probe = [](const std::wstring& name, const std::wstring& commandLine, const wchar_t* refContent) {
        SearchCriterion criterion = Criterion(kSearchProbeProgram, name);
        criterion.SearchCmdLine = commandLine.c_str();
        criterion.RefContent = refContent;
        return criterion;
    };
    struct Case {
        SearchCriterion criterion;
        bool holds;
    } cases[] = {
        {probe(L"probe.exe", L"/c exit 0", L"WND_HIDE"), true},
        {probe(L"probe.exe", L"/c exit 3", L"WND_HIDE"), false},
        {probe(L"probe.exe", L"/c exit 0", L""), true},
        {probe(L"missing.exe", L"/c exit 0", L"WND_HIDE"), false},
    };
    ProbeOptions options;
    for (const Case& c : cases) {
        EXPECT_EQ(c.holds, EvaluateOne(c.criterion, options).holds) << c.criterion.SearchCmdLine.GetString();
    }

    // Under Operator 0 a failed criterion stops the evaluation before the probe.
    const SearchCriterion writesMarker = probe(L"probe.exe", L"/c echo ran>" + marker, L"WND_HIDE");
    PrerequisiteSearch search;
    std::vector<PrerequisiteSearchResult> results;
    EXPECT_FALSE(search.Evaluate({Criterion(kSearchRegistryKeyExists, L"HKCU\\tw-absent-key"), writesMarker}, results,
                                 0, false, options, 0));
    EXPECT_FALSE(PathExists(marker));
    // The counter-check: run alone, the same criterion does create the marker. Without it, the
    // missing file above could just as well come from a command that never works.
    EXPECT_TRUE(search.Evaluate({writesMarker}, results, 0, false, options, 0));
    EXPECT_TRUE(PathExists(marker));
}

// Looks up one package by product code, upgrade code and component code, first while it is
// installed and then after its removal. This goes through the real Windows Installer, so the
// account running the test must be allowed to install.
TEST(PrerequisiteSearch, InstallerLookupsFollowAnInstalledPackage) {
    const wchar_t kProduct[] = L"{6C3A1B52-0D8E-4B7A-9F11-3E5D2C7A9B01}";
    const wchar_t kUpgrade[] = L"{7D4B2C63-1E9F-4C8B-A022-4F6E3D8BAC12}";
    const wchar_t kComponent[] = L"{8E5C3D74-2FA0-4D9C-B133-507F4E9CBD23}";
    ScratchFolder scratch;
    const std::wstring package = scratch.File(L"search-target.msi");
    {
        // The builder has a block of its own so that it is gone before the installer opens the
        // package.
        TestPackageBuilder builder(package);
        ASSERT_TRUE(builder.AddMinimalPackage(kProduct));
        ASSERT_TRUE(builder.SetProperty(L"UpgradeCode", kUpgrade));
        ASSERT_TRUE(builder.SetProperty(L"ProductVersion", L"2.5.1"));
        // Gives the component of the minimal package a code known to this test, so that it can be
        // searched for.
        ASSERT_TRUE(builder.Execute(L"UPDATE `Component` SET `ComponentId` = ? WHERE `Component` = 'MainComp'",
                                    {kComponent}));
        ASSERT_TRUE(builder.Finish());
    }
    // A product outside the range still reports its version, and 2.5.1 as the upper bound includes
    // 2.5.1 itself. A component has no version to report, so it holds with an empty list. A
    // malformed or empty code counts as not found.
    struct Case {
        SearchCriterion criterion;
        bool installedHolds;
        Values installedValues;
    } cases[] = {
        {Criterion(kSearchProductCode, kProduct), true, {L"2.5.1"}},
        {Criterion(kSearchProductCode, kProduct, L"3.0"), false, {L"2.5.1"}},
        {Criterion(kSearchUpgradeCode, kUpgrade, L"2.0", L"2.5.1"), true, {L"2.5.1"}},
        {Criterion(kSearchComponent, kComponent), true, {}},
        {Criterion(kSearchProductCode, L"not a code"), false, {}},
        {Criterion(kSearchComponent, L""), false, {}},
    };
    SetupOptions options;
    // Without this the installation could show windows and wait for input.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, MsiInstallProductW(package.c_str(), L""));
    for (const Case& c : cases) {
        const Single single = EvaluateOne(c.criterion, options);
        // EXPECT instead of ASSERT matters in this loop: a failed case must not leave the test
        // before the removal below, or the product would stay installed on the machine.
        EXPECT_EQ(c.installedHolds, single.holds) << c.criterion.SearchType << L" " << c.criterion.SearchString;
        EXPECT_EQ(c.installedValues, Found(single.result)) << c.criterion.SearchType;
    }
    ASSERT_EQ(ERROR_SUCCESS, MsiConfigureProductW(kProduct, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT));
    // The same criteria again, now against nothing. This shows that the earlier hits came from the
    // installed package and that no value is reported for a removed one.
    for (const Case& c : cases) {
        const Single single = EvaluateOne(c.criterion, options);
        EXPECT_FALSE(single.holds) << c.criterion.SearchType << L" " << c.criterion.SearchString << L" removed";
        EXPECT_TRUE(single.result.FoundValues.empty());
    }
}
