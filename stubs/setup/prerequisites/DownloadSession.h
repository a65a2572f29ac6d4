#pragma once
// One operation of a Downloader (Download, Post, Probe): its internet handle
// with the status callback, the two events, the asynchronous call and its
// completion, the request and connect handles, the mirror loop, the opens
// and the transfer. Used by Downloader only.
#include <windows.h>
#include <wininet.h>

#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include "stubs/setup/prerequisites/InternetHolders.h"
#include "stubs/setup/prerequisites/UrlParts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Downloader;
class IBootstrapperProgress;
enum class CredentialsKind;
struct DownloadSession;

constexpr DWORD kHttpRangeNotSatisfiable = 416;
// Internal: the server refused the Range of the request (416).
constexpr DWORD kRangeNotSatisfiable = 0xE1000416u;
// The transfer's block size.
constexpr DWORD kTransferBlockSize = 51200;

// What the pending asynchronous call is; the completion of the opening kinds
// carries the new handle.
enum class AsyncKind { Connect = 0, FtpOpenFile = 2, Read = 3, FtpCommand = 4, OpenRequest = 6, Send = 7,
                       QueryData = 8 };

// A request or connect handle. Close resets the handle-closing event,
// closes, waits for a call still pending on it, then for the closing
// notice: no callback for the handle arrives after Close.
class AsyncInternetHandle {
public:
    explicit AsyncInternetHandle(DownloadSession& session) : session_(session) {}
    ~AsyncInternetHandle() { Close(); }
    AsyncInternetHandle(const AsyncInternetHandle&) = delete;
    AsyncInternetHandle& operator=(const AsyncInternetHandle&) = delete;
    void Close();
    void Reset(HINTERNET h) { Close(); handle_ = h; }
    HINTERNET Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    DownloadSession& session_;
    HINTERNET handle_ = nullptr;
};

struct DownloadSession {
    explicit DownloadSession(Downloader& owner);
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    // InternetOpenW in asynchronous mode with the callback; 0 or its error.
    DWORD OpenInternet();
    // Runs call as an asynchronous operation of kind: 0 when it completed,
    // else its error or kDownloadCancelled. call answers false with the
    // last error set when it did not complete at once.
    DWORD Call(AsyncKind kind, const std::function<bool()>& call);
    bool IsCancelled() const;
    IBootstrapperProgress* Progress() const;
    // Creates (or, with append, opens at its end) the partial file for
    // reading and writing, not shared; INVALID_HANDLE_VALUE on failure.
    HANDLE CreatePartialFile(bool append) const;
    void ReportError(const wchar_t* subject, DWORD code) const;

    // The mirror loop: opens the first working URL with verb.
    DWORD OpenMirrors(const wchar_t* verb);
    DWORD OpenUrl(const RcString& url, const wchar_t* verb);
    DWORD OpenHttp(const RcString& url, const UrlParts& parts, const wchar_t* verb);
    DWORD SendHttp(const RcString& url, const UrlParts& parts);
    DWORD AskCredentials(CredentialsKind kindOf, const RcString& url, const RcString& realm, const RcString& host,
                         RcString& user, RcString& password);
    // Reads and drops the rest of the answer (before the request is sent again).
    void DrainBody();
    // InternetQueryDataAvailable: 0 with the bytes available, or the error.
    DWORD QueryAvailable(DWORD& available);
    DWORD OpenFtp(const RcString& url, const UrlParts& parts);
    DWORD OpenFile(const RcString& url, const UrlParts& parts);

    // Transfer of the open request into the partial file, then the rename.
    DWORD Transfer();
    DWORD Reconnect(HANDLE file);
    DWORD CopyLocal();
    DWORD PlaceTarget();
    void CloseRequest();

    // Status callback (WinINet's threads): sets only the asynchronous fields
    // and the events.
    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                        DWORD length);

    Downloader& owner;
    CallbackInternetHandle internet;
    ScopedHandle requestComplete;
    ScopedHandle handleClosing;
    AsyncInternetHandle request{*this};
    AsyncInternetHandle connect{*this};

    // Written by the callback before completed is set.
    std::atomic<DWORD> asyncError{0};
    std::atomic<DWORD_PTR> asyncResult{0};
    std::atomic<HINTERNET> newHandle{nullptr};  // the completion's handle (opening kinds)
    std::atomic<bool> completed{false};
    std::atomic<bool> connectionClosed{false};
    std::atomic<int> kind{0};
    std::atomic<bool> pending{false};
    wchar_t responseText[512] = {};

    RcString target;
    RcString partial;
    std::vector<RcString> urls;
    RcString currentUrl;
    int retryCount = 0;  // the owner's, 0 for a POST
    bool reconnectAllowed = true;
    bool sendExtraHeaders = true;
    uint64_t resumeOffset = 0;
    uint64_t remoteSize = 0;
    RcString localSource;  // the path of a file: source
    std::string postData;  // the UTF-8 POST body, alive while it is sent
};
