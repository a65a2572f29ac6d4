#pragma once
// Fetches one file from a list of equivalent URLs (mirrors, tried in order)
// over WinINet in asynchronous mode: http, https, ftp and file: (local paths
// and shares). It writes target + ".part", resumes from that file's size,
// reconnects when a connection drops, checks the announced and the expected
// size, and renames the partial file only once it is complete. Credentials
// come from an IDownloadCredentials; progress, cancellation and errors go to
// an IBootstrapperProgress. Both may be null.
//
// Operations block the calling thread; one thread uses an object at a time.
// Results: 0, a Windows or WinINet error code, or one of DownloadResults.h.
// Nothing is thrown for network or file errors. A failed or cancelled
// download keeps the partial file so that the next Download resumes it.
// Only a 2xx answer is a file: other statuses fail (12152) keeping the
// partial file; an https URL whose final address is not https fails with
// 12040.
#include <windows.h>
#include <wininet.h>

#include "platform/core/RcString.h"
#include "stubs/setup/prerequisites/DownloadResults.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class IBootstrapperProgress;
class IDownloadCredentials;
struct DownloadSession;

class Downloader {
public:
    Downloader(IBootstrapperProgress* progress, IDownloadCredentials* credentials);
    virtual ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Proxy server list for the next operation; empty uses the system's
    // configuration.
    virtual void SetProxy(const RcString& proxy);
    virtual RcString GetProxy() const;
    // Extra attempts over the mirror list (6 at first); negative is ignored.
    virtual void SetRetryCount(int count);
    // Connect time-out in ms; 0 is ignored (the system's default stays).
    virtual void SetConnectTimeout(int ms);
    // With a year other than 0 only a newer file is fetched
    // (kDownloadNotModified otherwise).
    virtual void SetIfModifiedSince(const SYSTEMTIME& time);
    virtual void SetWantLastModified(bool want);
    // Creates a new partial file with full access for everyone and SYSTEM.
    virtual void SetGrantEveryone(bool grant);
    // The last-modified time of the last download, zero when unknown.
    virtual SYSTEMTIME GetLastModified() const;
    // Resume from an existing partial file (on at first).
    virtual void SetResume(bool resume);
    // The size the file must have; 0 accepts any size.
    virtual void SetExpectedSize(uint64_t size);
    virtual void SetProgress(IBootstrapperProgress* progress);
    // Appends name=value (both unchanged) to the POST body, "&"-joined.
    virtual void AddPostField(const RcString& name, const RcString& value);
    // The Content-Type of the last successful POST answer.
    virtual RcString GetContentType() const;
    // The "charset" parameter of GetContentType (name without case); false
    // when there is none.
    virtual bool GetCharset(RcString& charset) const;
    // HTTP status of the last request, 0 until one was read.
    virtual int GetStatusCode() const;
    // Posts the body to an http(s) URL and decodes the answer by its charset.
    // kDownloadPostFailed when the status is not 200.
    virtual int32_t Post(const RcString& url, RcString& answer);
    // Downloads the first working URL of urls to target (an absolute path).
    virtual int32_t Download(const std::vector<RcString>& urls, const RcString& target);
    virtual int32_t DownloadUrl(const RcString& url, const RcString& target);

    // Opens url once (HEAD for http(s), no mirror retries) and closes it
    // again: 0 when it opened.
    int32_t Probe(const RcString& url);

    // Stops the running operation from any thread: it ends with
    // kDownloadCancelled within about 10 ms.
    void Cancel() { cancelled_ = true; }

private:
    friend struct DownloadSession;

    IBootstrapperProgress* progress_;
    IDownloadCredentials* credentials_;
    std::atomic<bool> cancelled_{false};
    RcString proxy_;
    int retryCount_ = 6;
    int connectTimeout_ = 0;
    SYSTEMTIME ifModifiedSince_{};
    SYSTEMTIME lastModified_{};
    bool wantLastModified_ = false;
    bool grantEveryone_ = false;
    bool resume_ = true;
    uint64_t expectedSize_ = 0;
    RcString postBody_;
    RcString contentType_;
    int statusCode_ = 0;
};
