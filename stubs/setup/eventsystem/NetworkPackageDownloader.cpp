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
    return downloader.DownloadUrl(RcString(url), RcString(target));
}

NetworkPackageDownloader& NetworkPackageDownloader::Instance() {
    static NetworkPackageDownloader instance;
    return instance;
}
