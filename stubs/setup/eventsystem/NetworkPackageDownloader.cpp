#include "stubs/setup/eventsystem/NetworkPackageDownloader.h"

#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include "stubs/setup/prerequisites/Downloader.h"

#include <windows.h>

int32_t NetworkPackageDownloader::Download(const std::wstring& url, const std::wstring& target,
                                           IBootstrapperProgress* progress) {
    // The target is a reserved empty file; the download's partial file is
    // renamed onto its name once complete.
    DeleteFileW(target.c_str());
    Downloader downloader(progress, &GetSetupCredentialsProvider());
    const int32_t result = downloader.DownloadUrl(RcString(url), RcString(target));
    // The downloader keeps a partial file for a later resume; every package
    // download has a target of its own, so nothing would ever resume it.
    if (result != 0) DeleteFileW((target + L".part").c_str());
    return result;
}

NetworkPackageDownloader& NetworkPackageDownloader::Instance() {
    static NetworkPackageDownloader instance;
    return instance;
}
