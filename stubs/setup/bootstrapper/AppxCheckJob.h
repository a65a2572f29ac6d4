#pragma once
// Looks for an installed AppX package of the settings' full name.
#include "platform/core/RcString.h"
#include "platform/core/VersionNumber.h"
#include "stubs/setup/bootstrapper/SetupJob.h"
#include <vector>

class AppxCheckJob : public SetupJob {
public:
    // Preparing-window text while the job runs.
    static const UINT kTextId = 277;  // "Searching for installed AppX package..."

    // The system questions, swapped by tests (Wine has no package paths).
    struct Seams {
        LONG (*getPackagePath)(const wchar_t* name, const VersionNumber& version, const wchar_t* architecture,
                               const wchar_t* publisher, const wchar_t* resourceId, const wchar_t* publisherId,
                               RcString& result);
        bool (*folderExists)(const RcString& path);
    };
    static Seams& GetSeams();
    static Seams RealSeams();

    // found and architecture are written by Execute and must outlive the job.
    // packageFullName: name_version_architecture_resourceId_publisherId.
    AppxCheckJob(bool* found, RcString* architecture, const RcString& packageFullName);

    // Tries the name's own architecture, then "neutral", "x86", "x64"; the
    // first whose package folder exists sets found = true and architecture.
    // found = false otherwise (also for a name of fewer than five parts).
    // Reports no progress. Returns 0.
    int Execute(IBootstrapperProgress* progress, void* context) override;

    // The five "_"-separated parts of a full name; empty when it has another
    // number of parts.
    static std::vector<RcString> SplitFullName(const RcString& packageFullName);

private:
    bool* found_;
    RcString* architecture_;
    RcString packageFullName_;
};
