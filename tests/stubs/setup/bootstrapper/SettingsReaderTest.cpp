/*
 * Checks how the text of a settings file becomes SetupOptions. Most tests list the file's lines,
 * which are encoded to the bytes of a UTF-16LE file, decoded again, parsed into an IniDocument and
 * handed to SetupOptions::LoadSettings. The tests then compare the general options, the
 * prerequisites and their search criteria with what the lines say. They fix the rules for blanks,
 * letter case, missing keys and number width, and where reading of a numbered list stops. Each
 * load starts from a SetupOptions of its own, so no value carries over between cases.
 */
#include "stubs/setup/bootstrapper/SettingsReader.h"

#include "stubs/setup/bootstrapper/SetupOptions.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

namespace {

// The settings file as the payload carries it: UTF-16LE with a byte-order
// mark, lines joined by CR LF.
std::vector<BYTE> SettingsFileBytes(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\r\n";
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    for (wchar_t ch : text) {
        // Low byte first: "A" (0x0041) is stored as 41 00.
        bytes.push_back(static_cast<BYTE>(ch & 0xFF));
        bytes.push_back(static_cast<BYTE>(ch >> 8));
    }
    return bytes;
}

// Reads the bytes the way the setup reads its payload entry: the first two
// bytes skipped, the rest taken as UTF-16LE.
void LoadFromBytes(const std::vector<BYTE>& bytes, SetupOptions& options) {
    // Needs at least the two bytes of the mark, because the subtraction is unsigned. Two
    // characters make a file of 6 bytes, and (6 - 2) / 2 gives the 2 back.
    std::wstring text((bytes.size() - 2) / 2, L'\0');
    // Character i sits behind the mark at bytes 2 + 2i and 3 + 2i, so character 1 is read from
    // bytes 4 and 5.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    IniDocument document;
    document.Parse(RcString(text));
    options.LoadSettings(document);
}

void Load(const std::vector<std::wstring>& lines, SetupOptions& options) {
    LoadFromBytes(SettingsFileBytes(lines), options);
}

// Keeps the order of the list, so a single comparison covers the number, the names and the order
// of the prerequisites.
std::vector<std::wstring> NamesOf(const SetupOptions& options) {
    std::vector<std::wstring> names;
    for (const Prerequisite& prerequisite : options.Prerequisites)
        names.push_back(prerequisite.Name.Std());
    return names;
}

TEST(SettingsFile, FillsGeneralOptions) {
    SetupOptions options;
    // Some lines are untidy on purpose: blanks follow the section header, and blanks surround the
    // key and value of Options. Other values contain a "=" themselves, so a line must be split at
    // its first one only.
    Load({L"[GeneralOptions]   ",
          L"MainAppCmdLine=/qb TARGETDIR=\"C:\\x\"",
          L"Options = qbu ",
          L"UpdatesUrl=https://updates.example/app.twu",
          L"ProductVersion=2.1.0.7",
          L"MinWIVer=3.1",
          L"DownloadFolder=[AppDataFolder]Vendor\\Downloads",
          L"MainAppURL=https://example/app.msi",
          L"UwpAppxURL=https://example/app.appx",
          L"LanguageList=1033;1031",
          L"ExtractionFolder=[ProgramFilesFolder]Vendor\\App. ",
          L"KeepFiles=prereqs",
          L"PackJars=TRUE",
          L"AllPlatforms=true",
          L"Is64PlatformTransf=yes",
          L"Langs=1033,1031",
          L"PackageCode={11111111-2222-3333-4444-555555555555}",
          L"DefaultProdCode={AAAAAAAA-2222-3333-4444-555555555555}",
          L"ProductCode=1033:{AAAAAAAA-2222-3333-4444-555555555555}",
          L"UpgradeCode={CCCCCCCC-2222-3333-4444-555555555555}",
          L"ExtUIStub=0",
          L"SaveExtUIStub=[TempFolder]ui.exe",
          L"FileExtractFirst=license.rtf",
          L"MsiCertData=abc=",
          L"AppxVersion=1.2.3.4",
          L"AppxPkId=Vendor.App_1.2.3.4_x64__abc"},
         options);

    const GeneralOptions& g = options.General;
    // Quotes inside a value belong to it and are not removed.
    EXPECT_EQ(L"/qb TARGETDIR=\"C:\\x\"", g.MainAppCmdLine.Std());
    EXPECT_EQ(L"qbu", g.Options.Std());
    EXPECT_TRUE(options.IsQuietUi());
    EXPECT_TRUE(options.IsBasicUi());
    EXPECT_TRUE(options.HasUpgradeOption());
    EXPECT_EQ(L"https://updates.example/app.twu", g.UpdatesUrl.Std());
    EXPECT_EQ(L"2.1.0.7", g.ProductVersion.Std());
    EXPECT_EQ(L"3.1", g.MinWIVer.Std());
    EXPECT_EQ(L"[AppDataFolder]Vendor\\Downloads", g.DownloadFolder.Std()) << "resolved only on first use";
    EXPECT_EQ(L"https://example/app.msi", g.MainAppURL.Std());
    EXPECT_EQ(L"https://example/app.appx", g.UwpAppxURL.Std());
    EXPECT_EQ(L"1033;1031", g.LanguageList.Std());
    // The trailing dot and blank are dropped and a backslash is added, so "App. " ends as "App\".
    // The folder placeholder in front stays unresolved.
    EXPECT_EQ(L"[ProgramFilesFolder]Vendor\\App\\", g.ExtractionFolder.Std());
    EXPECT_EQ(kKeepPrereqs, g.KeepFiles);
    EXPECT_TRUE(g.PackJars);
    EXPECT_TRUE(g.AllPlatforms);
    // The line says "yes", but only "true" switches this flag on.
    EXPECT_FALSE(g.Is64PlatformTransf);
    EXPECT_EQ(L"1033,1031", g.Langs.Std());
    EXPECT_EQ(L"{11111111-2222-3333-4444-555555555555}", g.PackageCode.Std());
    EXPECT_EQ(L"{AAAAAAAA-2222-3333-4444-555555555555}", g.DefaultProdCode.Std());
    EXPECT_EQ(L"1033:{AAAAAAAA-2222-3333-4444-555555555555}", g.ProductCode.Std());
    EXPECT_EQ(L"{CCCCCCCC-2222-3333-4444-555555555555}", g.UpgradeCode.Std());
    EXPECT_TRUE(g.ExtUIStub) << "any non-empty value";
    EXPECT_EQ(L"[TempFolder]ui.exe", g.SaveExtUIStub.Std());
    EXPECT_EQ(L"license.rtf", g.FileExtractFirst.Std());
    EXPECT_EQ(L"abc=", g.MsiCertData.Std());
    EXPECT_EQ(L"1.2.3.4", g.AppxVersion.Std());
    EXPECT_EQ(L"Vendor.App_1.2.3.4_x64__abc", g.AppxPkId.Std());
    // The lines have no [PREREQUISITES] section, which leaves the list empty and does not disturb
    // the general options.
    EXPECT_TRUE(options.Prerequisites.empty());
}

TEST(SettingsFile, ConvertsNumbersAndFlags) {
    struct Case {
        const wchar_t* line;
        int32_t keepFiles;
        bool packJars;
        bool extUiStub;
    } cases[] = {
        {L"KeepFiles=complete", kKeepComplete, false, false},
        {L"KeepFiles=minimum", kKeepMinimum, false, false},
        {L"KeepFiles=Complete", kKeepNothing, false, false},
        {L"KeepFiles=2", kKeepNothing, false, false},
        {L"PackJars=True", kKeepNothing, true, false},
        {L"PackJars=1", kKeepNothing, false, false},
        {L"PackJars=true ", kKeepNothing, true, false},
        {L"ExtUIStub=", kKeepNothing, false, false},
        {L"ExtUIStub=false", kKeepNothing, false, true},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        Load({L"[GeneralOptions]", c.line}, options);
        EXPECT_EQ(c.keepFiles, options.General.KeepFiles) << c.line;
        EXPECT_EQ(c.packJars, options.General.PackJars) << c.line;
        EXPECT_EQ(c.extUiStub, options.General.ExtUIStub) << c.line;
    }
}

TEST(SettingsFile, SectionNamesMustMatchExactly) {
    // Blanks inside the brackets, another letter case and missing brackets each keep the section
    // from being found. ExtractionFolder then stays empty and does not get the backslash that a
    // real folder would.
    for (const wchar_t* header : {L"[ GeneralOptions ]", L"[generaloptions]", L"GeneralOptions"}) {
        SetupOptions options;
        Load({header, L"Options=q", L"ExtractionFolder=C:\\x"}, options);
        EXPECT_EQ(L"", options.General.Options.Std()) << header;
        EXPECT_EQ(L"", options.General.ExtractionFolder.Std()) << header;
    }
}

TEST(SettingsFile, ReadsPrerequisitesWithTheirCriteria) {
    // Has to be set before Load, because the %...% parts of download addresses are replaced while
    // the settings are read.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TW_SETTINGS_TEST_HOST", L"downloads.example"));
    SetupOptions options;
    // Each AppN key in the list gives a display name, and the section [AppN] describes that entry.
    // App1 fills nearly every key, App2 has both kinds of web address and App3 has only a Url, so
    // each of the three location kinds occurs once.
    Load({L"[PREREQUISITES]",
          L"App1=Runtime 4.8",
          L"App2=Helper",
          L"App3=Visit Site",
          L"[App1]",
          L"SetupFile=runtime.exe",
          L"Url=https://ignored.example/runtime.exe",
          L"VerMin=4.8",
          L"VerMax=4.9",
          L"WinNTVersions=Windows XP x86",
          L"WinNT64Versions=Windows XP x64",
          L"ExactSize= 1234",
          L"MD5=0123456789abcdef0123456789abcdef",
          L"Operator=1",
          L"CommandLine=/full",
          L"BasicUiCommandLine=/passive",
          L"NoUiCommandLine=/q",
          L"Options=xmi",
          L"RetValPropName=RUNTIME_RESULT",
          L"ParentPrereq=Helper",
          L"Folder=Runtime?rt.exe",
          L"LanguageList=1033;1031",
          L"SearchType1=1",
          L"SearchString1=HKLM\\Software\\Runtime\\Version",
          L"VerMin1=4.8",
          L"SearchType2=3",
          L"SearchString2=[SystemFolder]rt.dll",
          L"RefContent2=x",
          L"SearchCmdLine2=-check",
          L"SearchType4=9",
          L"[App2]",
          L"Url=https://%TW_SETTINGS_TEST_HOST%/helper.exe",
          L"OpenSite=https://vendor.example/helper",
          L"LanguageList=1031",
          L"[App3]",
          L"Url=https://%TW_SETTINGS_TEST_HOST%/site"},
         options);

    // ASSERT, because the checks below index the list and would read past its end if an entry were
    // missing.
    ASSERT_EQ((std::vector<std::wstring>{L"Runtime 4.8", L"Helper", L"Visit Site"}), NamesOf(options));

    const Prerequisite& p = options.Prerequisites[0];
    EXPECT_EQ(L"runtime.exe", p.Location.Std()) << "SetupFile wins over Url";
    EXPECT_EQ(kLocationSetupFile, p.LocationKind);
    EXPECT_EQ(L"4.8", p.VerMin.Std());
    EXPECT_EQ(L"4.9", p.VerMax.Std());
    EXPECT_EQ(L"Windows XP x86", p.WinNTVersions.Std());
    EXPECT_EQ(L"Windows XP x64", p.WinNT64Versions.Std());
    // The line has a blank before the number, which must not stop the conversion.
    EXPECT_EQ(1234, p.ExactSize);
    EXPECT_EQ(L"0123456789abcdef0123456789abcdef", p.MD5.Std());
    EXPECT_EQ(1, p.Operator);
    EXPECT_EQ(L"/full", p.CommandLine.Std());
    EXPECT_EQ(L"/passive", p.BasicUiCommandLine.Std());
    EXPECT_EQ(L"/q", p.NoUiCommandLine.Std());
    EXPECT_EQ(L"xmi", p.Options.Std());
    // Follows from the Options text "xmi". The second prerequisite has no Options and gets false.
    EXPECT_TRUE(p.AlwaysInstall);
    EXPECT_EQ(L"RUNTIME_RESULT", p.RetValPropName.Std());
    EXPECT_EQ(L"Helper", p.ParentPrereq.Std());
    EXPECT_EQ(L"Runtime?rt.exe", p.Folder.Std());
    EXPECT_EQ(L"1033;1031;", p.LanguageList.Std()) << "each number ends in ';'";
    // Loading only describes a prerequisite. Nothing has been searched for yet, so both states are
    // unset and nothing is selected or downloaded.
    EXPECT_EQ(kPrereqNotEvaluated, p.State);
    EXPECT_EQ(kPrereqNotEvaluated, p.FirstState);
    EXPECT_FALSE(p.Selected);
    EXPECT_FALSE(p.Downloaded);

    // Criterion numbering stops at the first gap (SearchType3).
    ASSERT_EQ(2u, p.Criteria.size());
    EXPECT_EQ(1, p.Criteria[0].SearchType);
    EXPECT_EQ(L"HKLM\\Software\\Runtime\\Version", p.Criteria[0].SearchString.Std());
    EXPECT_EQ(L"4.8", p.Criteria[0].VerMin.Std());
    // The lines have no VerMax1, and an absent optional key reads as an empty text.
    EXPECT_EQ(L"", p.Criteria[0].VerMax.Std());
    EXPECT_EQ(3, p.Criteria[1].SearchType);
    EXPECT_EQ(L"[SystemFolder]rt.dll", p.Criteria[1].SearchString.Std()) << "search strings are not resolved here";
    EXPECT_EQ(L"x", p.Criteria[1].RefContent.Std());
    EXPECT_EQ(L"-check", p.Criteria[1].SearchCmdLine.Std());

    const Prerequisite& helper = options.Prerequisites[1];
    EXPECT_EQ(kLocationSite, helper.LocationKind) << "OpenSite wins over Url";
    EXPECT_EQ(L"https://vendor.example/helper", helper.Location.Std());
    // The closing ";" is added to a single number as well: "1031" becomes "1031;".
    EXPECT_EQ(L"1031;", helper.LanguageList.Std());
    EXPECT_FALSE(helper.AlwaysInstall);
    // Without SearchType1 there are no criteria, yet the entry is valid and the list goes on to
    // App3.
    EXPECT_TRUE(helper.Criteria.empty());

    const Prerequisite& site = options.Prerequisites[2];
    EXPECT_EQ(kLocationUrl, site.LocationKind);
    // The variable's value has taken the place of %TW_SETTINGS_TEST_HOST%.
    EXPECT_EQ(L"https://downloads.example/site", site.Location.Std()) << "download addresses are resolved";
    EXPECT_EQ(L"", site.LanguageList.Std());
    // A null value deletes the variable, so tests that run later in this process do not see it.
    SetEnvironmentVariableW(L"TW_SETTINGS_TEST_HOST", nullptr);
}

TEST(SettingsFile, TheFirstUnreadableEntryEndsThePrerequisiteList) {
    struct Case {
        const char* what;
        std::vector<std::wstring> lines;
        size_t count;
    };
    // A bad entry is not skipped: it ends the list, and good entries behind it are lost. With App2
    // lacking its section, App1 is kept and App3 is not read, which gives 1. A criterion that has
    // a SearchType but no SearchString spoils its whole prerequisite, whereas a gap in the
    // SearchType numbers only ends the criteria. Keys in another case ("app1") or with a padded
    // number ("App01") are not found.
    const Case cases[] = {
        {"App3 missing, App4 present",
         {L"[PREREQUISITES]", L"App1=a", L"App2=b", L"App4=d", L"[App1]", L"SetupFile=a", L"[App2]", L"SetupFile=b",
          L"[App4]", L"SetupFile=d"},
         2},
        {"App2 has no section",
         {L"[PREREQUISITES]", L"App1=a", L"App2=b", L"App3=c", L"[App1]", L"SetupFile=a", L"[App3]", L"SetupFile=c"},
         1},
        {"App2 has no location",
         {L"[PREREQUISITES]", L"App1=a", L"App2=b", L"App3=c", L"[App1]", L"SetupFile=a", L"[App2]",
          L"CommandLine=/q", L"[App3]", L"SetupFile=c"},
         1},
        {"App2 lacks SearchString2",
         {L"[PREREQUISITES]", L"App1=a", L"App2=b", L"App3=c", L"[App1]", L"SetupFile=a", L"[App2]", L"SetupFile=b",
          L"SearchType1=1", L"SearchString1=x", L"SearchType2=2", L"VerMin2=1", L"[App3]", L"SetupFile=c"},
         1},
        {"no list section", {L"[App1]", L"SetupFile=a"}, 0},
        {"list keys are exact", {L"[PREREQUISITES]", L"app1=a", L"App01=a", L"[App1]", L"SetupFile=a"}, 0},
    };
    for (const Case& c : cases) {
        SetupOptions options;
        Load(c.lines, options);
        EXPECT_EQ(c.count, options.Prerequisites.size()) << c.what;
    }
}

TEST(SettingsFile, MissingGeneralSectionKeepsDefaults) {
    SetupOptions options;
    // Set before loading, to show that a file without [GeneralOptions] leaves existing values
    // alone and that the Options key of another section is not picked up.
    options.General.Options = L"q";
    Load({L"[Other]", L"Options=b"}, options);
    EXPECT_EQ(L"q", options.General.Options.Std());
    EXPECT_EQ(kKeepNothing, options.General.KeepFiles);
    EXPECT_FALSE(options.General.PackJars);
}

TEST(SettingsFile, ExactSizeKeepsItsWholeWidth) {
    struct Case {
        const wchar_t* line;
        uint64_t size;
    } cases[] = {
        {L"ExactSize=4294967301", (uint64_t{1} << 32) + 5},  // a 32-bit read gives 5
        {L"ExactSize= 12345678901234", 12345678901234u},
        {L"ExactSize=", 0},
        {L"ExactSize=-1", 0},  // no size: any size
    };
    for (const Case& c : cases) {
        SetupOptions options;
        // SetupFile is needed here, because an entry without a location would end the list and
        // leave nothing to compare.
        Load({L"[PREREQUISITES]", L"App1=Tool", L"[App1]", L"SetupFile=tool.exe", c.line}, options);
        ASSERT_EQ(1u, options.Prerequisites.size()) << c.line;
        EXPECT_EQ(c.size, options.Prerequisites[0].ExactSize) << c.line;
    }
}

}  // namespace
