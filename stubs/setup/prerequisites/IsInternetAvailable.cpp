#include "stubs/setup/prerequisites/IsInternetAvailable.h"

#include "platform/core/TempFolder.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"

bool IsInternetAvailable(IBootstrapperProgress* progress, IDownloadCredentials* credentials) {
    RcString file(MakeTempFilePath(L"tin9999.tmp", std::wstring(), L"TEST"));
    if (file.IsEmpty()) return false;
    bool available = false;
    for (const RcString& site : GetDownloaderSeams().probeSites) {
        Downloader downloader(progress, credentials);
        downloader.SetRetryCount(0);
        downloader.SetResume(false);
        if (downloader.DownloadUrl(site, file) == 0) {
            available = true;
            break;
        }
    }
    DeleteFileW(file);
    DeleteFileW(file + L".part");
    return available;
}
