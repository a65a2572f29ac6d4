/*
 * Copies the settings part of one prerequisite into another and turns a search state into the
 * sentence for the log. The two functions are independent and share no data.
 */
#include "stubs/setup/bootstrapper/Prerequisite.h"

// Each field is copied by name because plain assignment would also overwrite Results, State and
// the download and return flags of this entry. A settings field added to the struct must be added
// here too. Criteria is replaced as a whole, not merged.
void Prerequisite::CopyFrom(const Prerequisite& other) {
    Name = other.Name;
    VerMin = other.VerMin;
    VerMax = other.VerMax;
    Location = other.Location;
    LocationKind = other.LocationKind;
    CommandLine = other.CommandLine;
    BasicUiCommandLine = other.BasicUiCommandLine;
    NoUiCommandLine = other.NoUiCommandLine;
    Options = other.Options;
    MD5 = other.MD5;
    ExactSize = other.ExactSize;
    Folder = other.Folder;
    RetValPropName = other.RetValPropName;
    ParentPrereq = other.ParentPrereq;
    Operator = other.Operator;
    Criteria = other.Criteria;
    WinNTVersions = other.WinNTVersions;
    WinNT64Versions = other.WinNT64Versions;
    LanguageList = other.LanguageList;
    AlwaysInstall = other.AlwaysInstall;
}

// The texts are literals, so the caller must not free them. kPrereqNotEvaluated has no case of its
// own and gives "Undefined".
const wchar_t* GetPrerequisiteStateText(int32_t state) {
    switch (state) {
    case kPrereqFound:
        return L"An acceptable version was found.";
    case kPrereqInstallFromPackage:
        return L"No acceptable version found. It must be installed from package.";
    case kPrereqDownload:
        return L"No acceptable version found. It must be downloaded.";
    case kPrereqOpenSite:
        return L"No acceptable version found. It must be downloaded manually from a site.";
    case kPrereqNotForSystem:
        return L"No acceptable version found. Operating System not supported.";
    case kPrereqDownloaded:
        return L"No acceptable version found. It is already downloaded and it will be installed.";
    case kPrereqStillMissing:
        return L"No acceptable version found.";
    case kPrereqNotSelected:
        return L"Not selected for install.";
    default:
        return L"Undefined";
    }
}
