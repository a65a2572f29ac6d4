#pragma once
// The [GeneralOptions] section of the settings file. Every field keeps its
// default when the file does not name it.
#include "platform/core/RcString.h"
#include <cstdint>

// What stays on disk after the installation.
enum KeepFilesMode : int32_t {
    kKeepNothing = 0,
    kKeepMinimum = 1,
    kKeepComplete = 2,
    kKeepPrereqs = 5,
};

struct GeneralOptions {
    RcString MainAppCmdLine;
    RcString Options;  // option letters: "q" quiet, "b" basic UI, "u" minor-upgrade check
    RcString UpdatesUrl;
    RcString ProductVersion;
    RcString MinWIVer;
    RcString DownloadFolder;  // may hold references, resolved on first use
    RcString MainAppURL;
    RcString UwpAppxURL;
    RcString LanguageList;
    RcString ExtractionFolder;  // may hold references; ends in a backslash when not empty
    int32_t KeepFiles = kKeepNothing;
    bool PackJars = false;
    bool AllPlatforms = false;
    bool Is64PlatformTransf = false;
    RcString Langs;
    RcString PackageCode;
    RcString DefaultProdCode;
    RcString ProductCode;  // per language: the number, one separator, the code; entries blank-separated
    RcString UpgradeCode;
    bool ExtUIStub = false;
    RcString SaveExtUIStub;
    RcString FileExtractFirst;
    RcString MsiCertData;
    RcString AppxVersion;
    RcString AppxPkId;
};
