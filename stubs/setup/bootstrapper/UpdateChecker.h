#pragma once
// The check for a newer setup: downloads the update file from the settings'
// update address and compares versions. This holds what its construction and
// destruction establish; the check itself reports through its own progress
// operations.
#include "platform/core/RcString.h"
#include "platform/core/VersionNumber.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <cstdint>

class UpdateChecker : public IBootstrapperProgress {
public:
    // updatesUrl is copied; currentVersion (the running setup's version) is
    // parsed with VersionNumber::Parse (all zeros when it is no version).
    UpdateChecker(uint32_t callerValue, const RcString& updatesUrl, const RcString& currentVersion);
    // Deletes the downloaded update file when its path is set.
    ~UpdateChecker() override;
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Not built yet: finds no newer setup and returns 0.
    int CheckForUpdates();

    uint32_t GetCallerValue() const { return callerValue_; }
    const RcString& GetUpdatesUrl() const { return updatesUrl_; }
    const VersionNumber& GetCurrentVersion() const { return currentVersion_; }
    // Where the update file was downloaded; the destructor deletes it.
    const RcString& GetUpdateFilePath() const { return texts_[kUpdateFilePath]; }
    void SetUpdateFilePath(const RcString& path) { texts_[kUpdateFilePath] = path; }

private:
    // Texts the check fills; the first is the downloaded file's path.
    enum { kUpdateFilePath = 0, kTextCount = 5 };

    uint32_t callerValue_;
    RcString updatesUrl_;
    VersionNumber currentVersion_;
    RcString texts_[kTextCount];
};
