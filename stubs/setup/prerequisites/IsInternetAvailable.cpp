/*
 * Tests for a connection by downloading the probe sites in turn to one temporary file until one
 * succeeds.
 */
#include "stubs/setup/prerequisites/IsInternetAvailable.h"

#include "platform/core/TempFolder.h"
#include "stubs/setup/prerequisites/DownloadResults.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"

bool IsInternetAvailable(IBootstrapperProgress* progress, IDownloadCredentials* credentials) {
    RcString file(MakeTempFilePath(L"tin9999.tmp", std::wstring(), L"TEST"));
    if (file.IsEmpty()) return false;
    bool available = false;
    for (const RcString& site : GetDownloaderSeams().probeSites) {
        Downloader downloader(progress, credentials);
        downloader.SetRetryCount(0);
        // All sites share the same target, so resuming would continue one site's partial file with
        // another's data.
        downloader.SetResume(false);
        const int32_t result = downloader.DownloadUrl(site, file);
        if (result == 0) {
            available = true;
            break;
        }
        // Credentials refused or not given: the user is not asked again for
        // the next site (behind the same proxy).
        if (result == kDownloadCredentialsMissing) break;
    }
    DeleteFileW(file);
    // A failed download keeps its partial file, so both names are deleted; a missing one merely
    // makes DeleteFileW fail.
    DeleteFileW(file + L".part");
    return available;
}
