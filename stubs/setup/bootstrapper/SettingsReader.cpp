/*
 * Copies values from a parsed settings document into the general options, prerequisite and search
 * criterion records. The small helpers look up one key each and assign only when it exists, so a
 * record keeps the defaults it came with. A prerequisite is read in a chain: its name from the
 * list section, then its own section, then its numbered search criteria. Fields are written as
 * they are read and nothing is rolled back, so callers must check the result before using a
 * record.
 */
#include "stubs/setup/bootstrapper/SettingsReader.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Printf.h"
#include "platform/core/StringUtil.h"

namespace {

const wchar_t kGeneralSection[] = L"GeneralOptions";
const wchar_t kPrerequisitesSection[] = L"PREREQUISITES";

// A key that is present with an empty value still counts: it replaces the default with an empty
// text.
void ReadText(const IniSection& section, const wchar_t* key, RcString& field) {
    if (const IniEntry* entry = section.FindKey(key))
        field = entry->value;
}

// A size of any width: digits after leading blanks, anything else ends it
// (a size is never negative: "-1" reads as 0, any size).
void ReadSize(const IniSection& section, const wchar_t* key, uint64_t& field) {
    const IniEntry* entry = section.FindKey(key);
    if (!entry)
        return;
    const wchar_t* text = entry->value;
    // Only blanks are skipped; a tab in front already ends the number and gives 0.
    while (*text == L' ')
        ++text;
    uint64_t value = 0;
    // For " 407 KB" value goes 4, 40, 407 and the loop stops at the blank. The arithmetic is
    // unsigned, so a number beyond 64 bits wraps around.
    for (; *text >= L'0' && *text <= L'9'; ++text)
        value = value * 10u + static_cast<uint64_t>(*text - L'0');
    field = value;
}

// Just "true", in any letter case, sets the flag. Other texts such as "1" or "yes", and an empty
// value, clear it even when the default was true.
void ReadFlag(const IniSection& section, const wchar_t* key, bool& field) {
    if (const IniEntry* entry = section.FindKey(key))
        field = entry->value.CompareNoCase(L"true") == 0;
}

void ReadNumber(const IniSection& section, const wchar_t* key, int32_t& field) {
    if (const IniEntry* entry = section.FindKey(key))
        field = ParseDecimal(entry->value);
}

// Unknown and empty texts end as kKeepNothing, so a present key always overrides the default. A
// missing key never gets here, because the caller looks it up first.
int32_t ParseKeepFiles(const RcString& value) {
    if (value == L"complete")
        return kKeepComplete;
    if (value == L"minimum")
        return kKeepMinimum;
    if (value == L"prereqs")
        return kKeepPrereqs;
    return kKeepNothing;
}

// The number is added without padding: L"App" and 3 give "App3", so a key written as "App03" is
// not found.
RcString NumberedKey(const wchar_t* name, int n) { return RcString(WFormat(L"%s%d", name, n)); }

}  // namespace

bool ReadGeneralOptions(const IniDocument& document, GeneralOptions& options) {
    const IniSection* section = document.FindSection(kGeneralSection);
    // A file without this section is valid, hence true rather than a failure.
    if (!section)
        return true;
    const IniSection& s = *section;

    ReadText(s, L"MainAppCmdLine", options.MainAppCmdLine);
    ReadText(s, L"Options", options.Options);
    ReadText(s, L"UpdatesUrl", options.UpdatesUrl);
    ReadText(s, L"ProductVersion", options.ProductVersion);
    ReadText(s, L"MinWIVer", options.MinWIVer);
    ReadText(s, L"DownloadFolder", options.DownloadFolder);
    ReadText(s, L"MainAppURL", options.MainAppURL);
    ReadText(s, L"LanguageList", options.LanguageList);
    if (const IniEntry* entry = s.FindKey(L"ExtractionFolder")) {
        RcString folder = FileUtil::TrimPathComponents(entry->value);
        // The emptiness test comes first because the index length - 1 would be -1 for an empty
        // text. It also keeps an empty folder empty; adding the backslash there would turn "not
        // set" into the root of the current drive.
        if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\')
            folder += L'\\';
        options.ExtractionFolder = folder;
    }
    if (const IniEntry* entry = s.FindKey(L"KeepFiles"))
        options.KeepFiles = ParseKeepFiles(entry->value);
    ReadFlag(s, L"PackJars", options.PackJars);
    ReadFlag(s, L"AllPlatforms", options.AllPlatforms);
    ReadFlag(s, L"Is64PlatformTransf", options.Is64PlatformTransf);
    ReadText(s, L"Langs", options.Langs);
    ReadText(s, L"PackageCode", options.PackageCode);
    ReadText(s, L"ProductCode", options.ProductCode);
    ReadText(s, L"DefaultProdCode", options.DefaultProdCode);
    ReadText(s, L"UpgradeCode", options.UpgradeCode);
    // Unlike the ReadFlag keys this one tests for content: any non-empty text, even "false",
    // switches it on.
    if (const IniEntry* entry = s.FindKey(L"ExtUIStub"))
        options.ExtUIStub = !entry->value.IsEmpty();
    ReadText(s, L"SaveExtUIStub", options.SaveExtUIStub);
    ReadText(s, L"MsiCertData", options.MsiCertData);
    ReadText(s, L"FileExtractFirst", options.FileExtractFirst);
    ReadText(s, L"AppxVersion", options.AppxVersion);
    ReadText(s, L"AppxPkId", options.AppxPkId);
    ReadText(s, L"UwpAppxURL", options.UwpAppxURL);
    return true;
}

bool ReadPrerequisite(const IniDocument& document, int n, Prerequisite& prerequisite) {
    const IniSection* list = document.FindSection(kPrerequisitesSection);
    if (!list)
        return false;
    // One text serves twice: for n = 2, "App2" is the key in the list section and also the name of
    // the prerequisite's own section.
    const RcString key = NumberedKey(L"App", n);
    const IniEntry* entry = list->FindKey(key);
    if (!entry)
        return false;
    // Stored before the own section is looked up, so the name is available even when the read then
    // fails.
    prerequisite.Name = entry->value;
    const IniSection* own = document.FindSection(key);
    if (!own)
        return false;
    return ReadPrerequisiteKeys(*own, prerequisite);
}

bool ReadPrerequisiteKeys(const IniSection& section, Prerequisite& prerequisite) {
    // These keys without a number belong to the prerequisite itself; "VerMin1", "VerMax1" and so
    // on belong to its search criteria.
    ReadText(section, L"VerMin", prerequisite.VerMin);
    ReadText(section, L"VerMax", prerequisite.VerMax);
    ReadText(section, L"WinNTVersions", prerequisite.WinNTVersions);
    ReadText(section, L"WinNT64Versions", prerequisite.WinNT64Versions);

    // The first key found wins and the others are ignored, so with both "SetupFile" and "Url"
    // present the location is the setup file. LocationKind must change together with Location,
    // since it tells how that text is to be read.
    if (const IniEntry* entry = section.FindKey(L"SetupFile")) {
        prerequisite.Location = entry->value;
        prerequisite.LocationKind = kLocationSetupFile;
    } else if (const IniEntry* site = section.FindKey(L"OpenSite")) {
        prerequisite.Location = site->value;
        prerequisite.LocationKind = kLocationSite;
    } else if (const IniEntry* url = section.FindKey(L"Url")) {
        prerequisite.Location = url->value;
        prerequisite.LocationKind = kLocationUrl;
    } else {
        // Leaves before the optional keys, so size, hash, command lines and criteria keep what the
        // caller passed in.
        return false;
    }

    ReadSize(section, L"ExactSize", prerequisite.ExactSize);
    ReadText(section, L"MD5", prerequisite.MD5);
    ReadNumber(section, L"Operator", prerequisite.Operator);
    ReadText(section, L"CommandLine", prerequisite.CommandLine);
    ReadText(section, L"BasicUiCommandLine", prerequisite.BasicUiCommandLine);
    ReadText(section, L"NoUiCommandLine", prerequisite.NoUiCommandLine);
    ReadText(section, L"Options", prerequisite.Options);
    ReadText(section, L"RetValPropName", prerequisite.RetValPropName);
    ReadText(section, L"ParentPrereq", prerequisite.ParentPrereq);
    ReadText(section, L"Folder", prerequisite.Folder);
    ReadText(section, L"LanguageList", prerequisite.LanguageList);
    // Read last: when a criterion is incomplete, the other fields of the record are already
    // filled.
    return ReadSearchCriteria(section, prerequisite.Criteria);
}

bool ReadSearchCriteria(const IniSection& section, std::vector<SearchCriterion>& criteria) {
    // The numbering must have no gaps. With SearchType1, SearchType2 and SearchType4, two criteria
    // are read and the fourth is never reached.
    for (int i = 1;; ++i) {
        const IniEntry* type = section.FindKey(NumberedKey(L"SearchType", i));
        if (!type)
            return true;
        const IniEntry* searchString = section.FindKey(NumberedKey(L"SearchString", i));
        // Criteria completed in earlier rounds stay in the vector.
        if (!searchString)
            return false;
        // A new object each round, so an optional text missing for one number does not carry over
        // from the number before.
        SearchCriterion criterion;
        criterion.SearchType = ParseDecimal(type->value);
        criterion.SearchString = searchString->value;
        ReadText(section, NumberedKey(L"VerMin", i), criterion.VerMin);
        ReadText(section, NumberedKey(L"VerMax", i), criterion.VerMax);
        ReadText(section, NumberedKey(L"RefContent", i), criterion.RefContent);
        ReadText(section, NumberedKey(L"SearchCmdLine", i), criterion.SearchCmdLine);
        criteria.push_back(criterion);
    }
}
