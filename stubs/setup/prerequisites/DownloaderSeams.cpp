/*
 * Fills the table of system calls with the real functions and keeps the one process-wide copy,
 * created on first use. Callers get a reference to it, so a table assigned by a test takes effect
 * at the next lookup.
 */
#include "stubs/setup/prerequisites/DownloaderSeams.h"

#include <wininet.h>

namespace {

bool QueryPerConnectionProxy(RcString& server) {
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 1;
    list.pOptions = &option;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return false;
    if (!option.Value.pszValue) return false;
    server = option.Value.pszValue;
    // WinINet allocates this string and leaves freeing it to the caller, so the text is copied
    // into server first.
    GlobalFree(option.Value.pszValue);
    return !server.IsEmpty();
}

}  // namespace

DownloaderSeams RealDownloaderSeams() {
    DownloaderSeams seams;
    seams.addConnection = &WNetAddConnection2W;
    seams.queryProxyServer = &QueryPerConnectionProxy;
    seams.fileAttributes = &GetFileAttributesExW;
    seams.copyFile = &CopyFileExW;
    seams.sleep = &Sleep;
    seams.probeSites = {L"http://www.google.com/", L"http://example.com/", L"http://neverssl.com/"};
    return seams;
}

DownloaderSeams& GetDownloaderSeams() {
    static DownloaderSeams seams = RealDownloaderSeams();
    return seams;
}
