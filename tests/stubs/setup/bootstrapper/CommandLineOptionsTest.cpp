#include "stubs/setup/bootstrapper/CommandLineOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::pair<int32_t, std::wstring>>;

Records RecordsOf(const CommandLineOptions& options) {
    Records records;
    for (const ParsedOption& option : options.GetOptions())
        records.emplace_back(option.optionId, option.value.Std());
    return records;
}

struct ParseCase {
    const wchar_t* text;
    Records records;
    const wchar_t* msiexecPart;
};

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, SplitsSwitchesFromMsiexecPart) {
    const ParseCase& c = GetParam();
    CommandLineOptions options;
    options.ParseCommandLine(c.text);
    EXPECT_EQ(c.records, RecordsOf(options)) << "for: " << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(std::wstring(c.msiexecPart), options.GetMsiexecPart().Std());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    testing::Values(
        ParseCase{L"", {}, L""},
        ParseCase{L"   ", {}, L""},
        // Names match without regard to case.
        ParseCase{L"/EXENOUI /qn", {{kOptNoUi, L""}}, L"/qn"},
        // An optional value does not take a following switch.
        ParseCase{L"/exelog /exenoui", {{kOptLog, L""}, {kOptNoUi, L""}}, L""},
        ParseCase{L"/exelog:C:\\t\\s.log /qb", {{kOptLog, L"C:\\t\\s.log"}}, L"/qb"},
        ParseCase{L"/exelog \"C:\\my logs\\s.log\" /qb", {{kOptLog, L"C:\\my logs\\s.log"}}, L"/qb"},
        // A required value is taken whatever it looks like.
        ParseCase{L"/exelang /exenoui", {{kOptLanguage, L"/exenoui"}}, L""},
        ParseCase{L"/exelang 1031 /exenoui PROP=1", {{kOptLanguage, L"1031"}, {kOptNoUi, L""}}, L"PROP=1"},
        ParseCase{L"/exelang:1031", {{kOptLanguage, L"1031"}}, L""},
        // A missing required value leaves the switch to the msiexec part.
        ParseCase{L"/exenoui /exelang", {{kOptNoUi, L""}}, L"/exelang"},
        ParseCase{L"/exelang", {}, L"/exelang"},
        // The first unknown token ends the options.
        ParseCase{L"/qn /exenoui", {}, L"/qn /exenoui"},
        // Stopping switches end the options right after themselves.
        ParseCase{L"/extract:C:\\out /exenoui", {{kOptExtract, L"C:\\out"}}, L"/exenoui"},
        ParseCase{L"/extract /exenoui", {{kOptExtract, L""}}, L"/exenoui"},
        ParseCase{L"/? /exenoui", {{kOptHelp, L""}}, L"/exenoui"},
        ParseCase{L"/listlangs", {{kOptListLanguages, L""}}, L""},
        // Both spellings of the proxy credentials give the same ids; every record is kept.
        ParseCase{L"/proxyusername u1 /password p /username u2",
                  {{kOptProxyUserName, L"u1"}, {kOptProxyPassword, L"p"}, {kOptProxyUserName, L"u2"}},
                  L""},
        // Doubled quotes inside a quoted value stand for one.
        ParseCase{L"/password \"a\"\"b c\"", {{kOptProxyPassword, L"a\"b c"}}, L""},
        ParseCase{L"/newinst /noprereqs", {{kOptNewInstance, L""}, {kOptNoPrereqs, L""}}, L""},
        ParseCase{L"/newinst Second  /i x.msi ", {{kOptNewInstance, L"Second"}}, L"/i x.msi"}));

TEST(CommandLineOptions, FindAndSetOptionWorkOnTheFirstRecord) {
    CommandLineOptions options;
    options.ParseCommandLine(L"/username first /username second");
    EXPECT_EQ(L"first", options.GetOptionValue(kOptProxyUserName).Std());
    EXPECT_FALSE(options.HasOption(kOptNoUpdates));
    EXPECT_EQ(L"", options.GetOptionValue(kOptNoUpdates).Std());

    options.SetOption(kOptProxyUserName, L"changed");
    options.SetOption(kOptNoUpdates, L"");
    EXPECT_EQ((Records{{kOptProxyUserName, L"changed"}, {kOptProxyUserName, L"second"}, {kOptNoUpdates, L""}}),
              RecordsOf(options));
}

struct RebuildCase {
    Records records;
    const wchar_t* msiexecPart;
    const wchar_t* expected;
};

class RebuildCommandLineTest : public testing::TestWithParam<RebuildCase> {};

TEST_P(RebuildCommandLineTest, WritesOptionsThenMsiexecPart) {
    const RebuildCase& c = GetParam();
    CommandLineOptions options;
    options.ParseCommandLine(c.msiexecPart);  // a text without switches: the msiexec part only
    for (const auto& record : c.records)
        options.SetOption(record.first, record.second);
    EXPECT_EQ(std::wstring(c.expected), options.RebuildCommandLine(false).Std());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildCommandLineTest,
    testing::Values(
        // Numbers stay bare, texts are quoted; ids 16 and 17 come back under their first names.
        RebuildCase{{{kOptLanguage, L"1033"}, {kOptProxyUserName, L"me"}},
                    L"/qn",
                    L"/exelang 1033 /username \"me\" /qn"},
        RebuildCase{{{kOptProxyPassword, L"x"}}, L"", L"/password \"x\" "},
        // An option without value ends with two blanks.
        RebuildCase{{{kOptNoUi, L""}, {kOptNoUpdates, L""}}, L"", L"/exenoui  /exenoupdates  "},
        // A quote is doubled and the value quoted, also for a number.
        RebuildCase{{{kOptLanguage, L"10\"33"}}, L"", L"/exelang \"10\"\"33\" "},
        RebuildCase{{{kOptProxyPassword, L"a\"b"}}, L"", L"/password \"a\"\"b\" "},
        // A number with a blank would split: it is quoted too.
        RebuildCase{{{kOptCallbackId, L"pipe 7"}}, L"", L"/callbackid \"pipe 7\" "},
        // An empty optional value is written so that it cannot take the next token.
        RebuildCase{{{kOptNewInstance, L""}}, L"PROP=1", L"/newinst \"\" PROP=1"}));

TEST(CommandLineOptions, RebuiltLineParsesBackToTheSameOptions) {
    const Records records = {
        {kOptLog, L""},
        {kOptLanguage, L"1031"},
        {kOptProxyUserName, L"DOMAIN\\user name"},
        {kOptProxyPassword, L"p\"w\"\"d"},
        {kOptAesPassword, L"/starts-with-slash"},
        {kOptCallbackId, L"1234"},
        {kOptOriginalPath, L"C:\\Program Files\\App\\setup.exe"},
        {kOptNewInstance, L""},
    };
    CommandLineOptions options;
    options.ParseCommandLine(L"TRANSFORMS=\"a b.mst\" /qb");
    for (const auto& record : records)
        options.SetOption(record.first, record.second);

    CommandLineOptions reparsed;
    reparsed.ParseCommandLine(options.RebuildCommandLine(false));
    EXPECT_EQ(records, RecordsOf(reparsed));
    EXPECT_EQ(L"TRANSFORMS=\"a b.mst\" /qb", reparsed.GetMsiexecPart().Std());
}

struct StripCase {
    const wchar_t* text;
    const wchar_t* expected;
};

class StripInternalPropertiesTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripInternalPropertiesTest, RemovesOnlyTheSetupsOwnAssignments) {
    EXPECT_EQ(std::wstring(GetParam().expected),
              CommandLineOptions::StripInternalProperties(GetParam().text).Std());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripInternalPropertiesTest,
    testing::Values(
        StripCase{L"/qb ALLUSERS=1 PROP=\"a b\" ADDLOCAL=F1,F2 /l*v x.log",
                  L"/qb PROP=\"a b\" /l*v x.log"},
        // A quoted value with blanks and doubled quotes is removed whole.
        StripCase{L"EXE_CMD_LINE=\"/exelang 1033 \"\"x\"\" \" /qn", L"/qn"},
        // At the end of the text the assignment is cut off there.
        StripCase{L"/qn TW_RESUME=1", L"/qn"},
        // Names are compared exactly.
        StripCase{L"allusers=1 ALLUSERS2=1 MYREMOVE=x", L"allusers=1 ALLUSERS2=1 MYREMOVE=x"},
        StripCase{L"ACTION=ADMIN EXECUTEACTION=INSTALL ROOTDRIVE=C:\\ TW_PREREQFILES=a TW_PREREQDIRS=b "
                  L"TW_SETUPEXEPATH=c SETUPEXEDIR=d REMOVE=ALL",
                  L""},
        StripCase{L"/i x.msi", L"/i x.msi"},
        StripCase{L"", L""}));

TEST(CommandLineOptions, RebuildCanStripTheMsiexecPart) {
    CommandLineOptions options;
    options.ParseCommandLine(L"/exenoui ALLUSERS=2 /qn SETUPEXEDIR=\"C:\\a b\" P=1");
    EXPECT_EQ(L"/exenoui  /qn P=1", options.RebuildCommandLine(true).Std());
    EXPECT_EQ(L"/exenoui  ALLUSERS=2 /qn SETUPEXEDIR=\"C:\\a b\" P=1", options.RebuildCommandLine(false).Std());
}

}  // namespace

TEST(CommandLineOptions, LoggedCommandLinesShowNoPasswordValue) {
    struct Case {
        const wchar_t* text;
        const wchar_t* masked;
    } cases[] = {
        {L"/aespassword SECRET /qn", L"/aespassword *** /qn"},
        {L"/AESPASSWORD:SECRET /exenoui", L"/AESPASSWORD:*** /exenoui"},
        {L"/password \"two words\" /username u", L"/password *** /username u"},
        {L"/proxypassword \"a\"\"b\" /exelog x.log", L"/proxypassword *** /exelog x.log"},
        {L"\"C:\\a b\\setup.exe\" /exelog l.txt /password p", L"\"C:\\a b\\setup.exe\" /exelog l.txt /password ***"},
        {L" /i  \"C:\\p.msi\" /qn EXE_CMD_LINE=\"/exelang 1031 \"", L" /i  \"C:\\p.msi\" /qn EXE_CMD_LINE=\"/exelang 1031 \""},
        {L"/passwordx y /password", L"/passwordx y /password"},  // no switch / no value
        {L"/aespassword a /proxypassword b", L"/aespassword *** /proxypassword ***"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(c.masked), CommandLineOptions::MaskSecretValues(c.text).Std()) << c.text;
    }
}

TEST(CommandLineOptions, StoredCommandLinesLeaveThePasswordSwitchesOut) {
    CommandLineOptions options;
    options.ParseCommandLine(L"/exelang 1031 /username user /password P1 /aespassword P2 /proxypassword P3 /qn");
    const std::wstring rebuilt = options.RebuildCommandLineWithoutSecrets(false).Std();
    EXPECT_EQ(L"/exelang 1031 /username \"user\" /qn", rebuilt);
    // The copy of the setup itself still gets them.
    EXPECT_NE(std::wstring::npos, options.RebuildCommandLine(false).Std().find(L"/aespassword \"P2\""));
}
