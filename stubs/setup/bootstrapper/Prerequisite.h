#pragma once
// One prerequisite of the settings file, with its search criteria and the
// state its search gives it. Copies are deep (both lists are values).
#include "platform/core/RcString.h"
#include <cstdint>
#include <vector>

// Where a prerequisite comes from.
enum PrerequisiteLocationKind : int32_t {
    kLocationSetupFile = 0,  // a file in the payload
    kLocationUrl = 1,        // a download address
    kLocationSite = 2,       // a web site the user must visit
};

enum PrerequisiteState : int32_t {
    kPrereqFound = 0,               // an acceptable version is present
    kPrereqInstallFromPackage = 1,  // missing; install it from the package
    kPrereqDownload = 2,            // missing; download it
    kPrereqOpenSite = 3,            // missing; the user fetches it from a site
    kPrereqNotForSystem = 4,        // not for this system, or left out by "/prereqs"
    kPrereqDownloaded = 5,          // missing, already downloaded; it will be installed
    kPrereqStillMissing = 6,
    kPrereqNotSelected = 7,
    kPrereqNotEvaluated = 8,
};

struct SearchCriterion {
    int32_t SearchType = 0;
    RcString SearchString;
    RcString VerMin;
    RcString VerMax;
    RcString RefContent;
    RcString SearchCmdLine;
};

struct PrerequisiteSearchResult {
    std::vector<RcString> FoundValues;
    RcString FoundText;
    bool Found = false;
};

struct Prerequisite {
    RcString Name;
    RcString VerMin;
    RcString VerMax;
    RcString Location;
    int32_t LocationKind = kLocationSetupFile;
    RcString CommandLine;
    RcString BasicUiCommandLine;
    RcString NoUiCommandLine;
    RcString Options;
    RcString MD5;
    uint64_t ExactSize = 0;  // 0: any size; setups past 4 GiB keep their whole size
    RcString Folder;
    RcString RetValPropName;
    RcString ParentPrereq;
    int32_t Operator = 0;  // 0 all criteria must match, 1 any may
    std::vector<SearchCriterion> Criteria;
    RcString WinNTVersions;
    RcString WinNT64Versions;
    RcString LanguageList;
    std::vector<PrerequisiteSearchResult> Results;
    int32_t State = kPrereqNotEvaluated;
    int32_t FirstState = kPrereqNotEvaluated;
    bool Downloaded = false;
    bool Selected = false;
    int32_t ReturnValue = 0;
    bool HasReturnValue = false;
    bool AlwaysInstall = false;  // Options holds "i"

    // The settings fields and the criteria of other; the search results,
    // states and flags of this entry stay as they are.
    void CopyFrom(const Prerequisite& other);
    bool HasOption(wchar_t letter) const { return Options.Find(letter) >= 0; }
};

// The sentence the search logs for a state ("Undefined" for any other value).
const wchar_t* GetPrerequisiteStateText(int32_t state);
