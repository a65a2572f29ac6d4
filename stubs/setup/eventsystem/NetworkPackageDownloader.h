#pragma once
// The PackageDownloader of a real run: the setup's Downloader with the
// process's download credentials.
#include "stubs/setup/eventsystem/PackageDownloader.h"

class NetworkPackageDownloader : public PackageDownloader {
public:
    int32_t Download(const std::wstring& url, const std::wstring& target, IBootstrapperProgress* progress) override;

    // The process-wide instance that sessions use unless given another.
    static NetworkPackageDownloader& Instance();
};
