#include "stubs/setup/bootstrapper/UpdateChecker.h"

#include "platform/core/FileUtil.h"

UpdateChecker::UpdateChecker(uint32_t callerValue, const RcString& updatesUrl, const RcString& currentVersion)
    : callerValue_(callerValue), updatesUrl_(updatesUrl) {
    currentVersion_.Parse(currentVersion);
}

UpdateChecker::~UpdateChecker() {
    if (!GetUpdateFilePath().IsEmpty())
        FileUtil::RemoveFile(GetUpdateFilePath());
}

int UpdateChecker::CheckForUpdates() { return 0; }
