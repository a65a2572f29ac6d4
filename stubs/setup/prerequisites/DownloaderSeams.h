#pragma once
// The system calls of downloads that tests replace: connecting a network
// share (Wine has no network provider: 1222), finding the source file, the
// per-connection proxy setting, the local copy, the sleep
// of a paused transfer and the sites of the connectivity probe. They start as the
// real calls; tests swap them with ScopedDownloaderSeams.
#include <windows.h>
#include <winnetwk.h>

#include "platform/core/RcString.h"

#include <vector>

struct DownloaderSeams {
    // WNetAddConnection2W.
    DWORD(WINAPI* addConnection)(LPNETRESOURCEW resource, LPCWSTR password, LPCWSTR user, DWORD flags);
    // The system's per-connection proxy server text ("host:port" or a list);
    // false when there is none or the system does not tell.
    bool (*queryProxyServer)(RcString& server);
    // GetFileAttributesExW (the file: open: size and existence).
    BOOL(WINAPI* fileAttributes)(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data);
    // CopyFileExW.
    BOOL(WINAPI* copyFile)(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE routine, LPVOID data, LPBOOL cancel,
                           DWORD flags);
    void(WINAPI* sleep)(DWORD ms);
    // The home pages IsInternetAvailable tries, in order.
    std::vector<RcString> probeSites;
};

// The process-wide table.
DownloaderSeams& GetDownloaderSeams();
// The real calls and the three public sites.
DownloaderSeams RealDownloaderSeams();

// Installs a table for the scope and restores the previous one after it.
class ScopedDownloaderSeams {
public:
    explicit ScopedDownloaderSeams(const DownloaderSeams& seams) : saved_(GetDownloaderSeams()) {
        GetDownloaderSeams() = seams;
    }
    ~ScopedDownloaderSeams() { GetDownloaderSeams() = saved_; }
    ScopedDownloaderSeams(const ScopedDownloaderSeams&) = delete;
    ScopedDownloaderSeams& operator=(const ScopedDownloaderSeams&) = delete;

private:
    DownloaderSeams saved_;
};
