#pragma once
// Fetches a package given as a URL into a local file for the installer
// session. The run hands one to MsiBaseInstaller; without one a URL package
// cannot be opened.
#include <cstdint>
#include <string>

class IBootstrapperProgress;

class PackageDownloader {
public:
    virtual ~PackageDownloader() = default;
    // Downloads url to target (an absolute path, replaced). 0 on success,
    // else a Windows, WinINet or download result code; progress may be null
    // and is asked whether to stop.
    virtual int32_t Download(const std::wstring& url, const std::wstring& target, IBootstrapperProgress* progress) = 0;
};
