/*
 * Turns WinINet's asynchronous calls into blocking ones that can be cancelled, and opens the first
 * mirror that answers. Call starts an operation and waits for an event; StatusCallback, on a
 * WinINet thread, stores the outcome in the atomic fields and then sets that event. After a
 * cancelled wait the operation is still pending, and closing the handle waits for it to finish.
 * OpenInternet has to succeed before the opens, and OpenMirrors tries the URLs in turn through
 * OpenUrl, which picks the protocol by scheme.
 */
#include "stubs/setup/prerequisites/DownloadSession.h"

#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"

#include <algorithm>

namespace {

void FetchResponseText(wchar_t* buffer, DWORD capacity) {
    DWORD error = 0;
    DWORD length = capacity;
    // The reply of an FTP command is kept per thread: it must be read on the
    // thread that ran the command.
    if (!InternetGetLastResponseInfoW(&error, buffer, &length)) buffer[0] = 0;
    buffer[capacity - 1] = 0;
}

}  // namespace

void AsyncInternetHandle::Close() {
    if (!handle_) return;
    // The member is cleared first, so a second Close finds null and returns at once.
    HINTERNET h = std::exchange(handle_, nullptr);
    // Both handles share this manual-reset event. Without the reset, the notice of an earlier
    // close would end the wait below too soon.
    ResetEvent(session_.handleClosing.Get());
    bool closed = InternetCloseHandle(h) != FALSE;
    // A call still pending on the handle completes (aborted) once it is
    // closed; one that was done at once never signals.
    if (session_.pending) {
        WaitForSingleObject(session_.requestComplete.Get(), INFINITE);
        session_.pending = false;
    }
    // A close that failed sends no closing notice, so waiting for one could last forever.
    if (closed) WaitForSingleObject(session_.handleClosing.Get(), INFINITE);
}

DownloadSession::DownloadSession(Downloader& o) : owner(o), retryCount(o.retryCount_) {
    requestComplete.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    handleClosing.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

DownloadSession::~DownloadSession() {
    // The request goes before the connection it was opened on. Left to the members' own
    // destructors, the order would be the reverse, as connect is declared last.
    request.Close();
    connect.Close();
}

DWORD DownloadSession::OpenInternet() {
    // Without both events no completion or closing could be waited for, so no session is opened.
    if (!requestComplete || !handleClosing) return GetLastError();
    bool proxy = !owner.proxy_.IsEmpty();
    internet.Reset(InternetOpenW(L"Tarnwick", proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_PRECONFIG,
                                 proxy ? owner.proxy_.GetString() : nullptr, nullptr, INTERNET_FLAG_ASYNC));
    if (!internet.Get()) return GetLastError();
    InternetSetStatusCallbackW(internet.Get(), &DownloadSession::StatusCallback);
    // A timeout of 0 or less leaves WinINet's own default in force.
    if (owner.connectTimeout_ > 0) {
        DWORD timeout = static_cast<DWORD>(owner.connectTimeout_);
        InternetSetOptionW(internet.Get(), INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof(timeout));
    }
    return 0;
}

// Latches the answer: once the progress object reports a cancel, the owner's flag keeps it, and
// later calls no longer ask.
bool DownloadSession::IsCancelled() const {
    if (owner.cancelled_) return true;
    if (owner.progress_ && owner.progress_->IsCancelled()) {
        owner.cancelled_ = true;
        return true;
    }
    return false;
}

void DownloadSession::ReportError(const wchar_t* subject, DWORD code) const {
    if (owner.progress_) owner.progress_->OnError(subject, static_cast<int>(code), nullptr);
}

DWORD DownloadSession::Call(AsyncKind k, const std::function<bool()>& call) {
    // Only a completion sets the event: after one done at once it is still
    // clear (and resetting it is a server call under Wine).
    if (completed) ResetEvent(requestComplete.Get());
    completed = false;
    connectionClosed = false;
    asyncError = 0;
    asyncResult = 0;
    newHandle = nullptr;
    // The kind and the pending flag are set before the call, because the callback can run on
    // another thread before the call has returned.
    kind = static_cast<int>(k);
    pending = true;
    // Clears a stale error, so that the test for an open that returned NULL without an error below
    // can be relied on.
    SetLastError(0);
    if (call()) {
        pending = false;
        if (k == AsyncKind::FtpCommand || k == AsyncKind::Connect) {
            FetchResponseText(responseText, ARRAYSIZE(responseText));
        }
        return 0;
    }
    DWORD error = GetLastError();
    // Wine's FtpOpenFileW answers a pending open with NULL and no error.
    bool isPending = error == ERROR_IO_PENDING || (k == AsyncKind::FtpOpenFile && error == 0);
    if (!isPending) {
        pending = false;
        if (k == AsyncKind::FtpCommand || k == AsyncKind::Connect || k == AsyncKind::FtpOpenFile) {
            FetchResponseText(responseText, ARRAYSIZE(responseText));
        }
        return error;
    }
    for (;;) {
        // Returns with pending still true, which tells AsyncInternetHandle::Close to wait for the
        // completion. The callback may write into this session until then.
        if (IsCancelled()) return kDownloadCancelled;  // the holders wait for the completion
        // The wait lasts 10 ms at a time, so a cancel is noticed soon even when the server stays
        // silent.
        if (WaitForSingleObject(requestComplete.Get(), 10) == WAIT_OBJECT_0) break;
    }
    pending = false;
    if (asyncResult != 0) return 0;
    // A failure that carries no error code gets a general one, since 0 would read as success.
    return asyncError != 0 ? asyncError.load() : ERROR_INTERNET_INTERNAL_ERROR;
}

void CALLBACK DownloadSession::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                              DWORD length) {
    auto* session = reinterpret_cast<DownloadSession*>(context);
    // A handle opened without a context value reports with 0 here and has no session to inform.
    if (!session) return;
    switch (status) {
    case INTERNET_STATUS_CONNECTION_CLOSED:
        session->connectionClosed = true;
        break;
    case INTERNET_STATUS_HANDLE_CLOSING:
        SetEvent(session->handleClosing.Get());
        break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
        if (!info || length < sizeof(INTERNET_ASYNC_RESULT)) break;
        auto* result = static_cast<INTERNET_ASYNC_RESULT*>(info);
        session->asyncError = result->dwError;
        session->asyncResult = result->dwResult;
        switch (static_cast<AsyncKind>(session->kind.load())) {
        case AsyncKind::Connect:
        case AsyncKind::FtpOpenFile:
        case AsyncKind::OpenRequest:
            // For the opening kinds the result is the new handle itself; it is stored before the
            // event is set, so the woken thread finds it.
            session->newHandle = reinterpret_cast<HINTERNET>(result->dwResult);
            FetchResponseText(session->responseText, ARRAYSIZE(session->responseText));
            break;
        case AsyncKind::FtpCommand:
            FetchResponseText(session->responseText, ARRAYSIZE(session->responseText));
            break;
        default:
            break;
        }
        session->completed = true;
        SetEvent(session->requestComplete.Get());
        break;
    }
    default:
        break;
    }
}

DWORD DownloadSession::OpenMirrors(const wchar_t* verb) {
    if (urls.empty()) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    if (owner.credentials_) owner.credentials_->Arm();
    size_t count = urls.size();
    // The budget allows each mirror at least one try. Three URLs with a retry count of 1 give 2
    // retries, so 3 tries; two URLs with a count of 5 give 6 tries, alternating between them.
    int budget = std::max<int>(retryCount, static_cast<int>(count) - 1);
    size_t index = 0;
    for (;;) {
        DWORD result = OpenUrl(urls[index], verb);
        bool retry = false;
        switch (result) {
        case ERROR_INTERNET_CANNOT_CONNECT:
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            // A host that cannot be reached may answer later, so even a single URL is tried again.
            retry = true;
            break;
        case static_cast<DWORD>(kDownloadNotFound):
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INTERNET_EXTENDED_ERROR:
        case ERROR_INTERNET_ITEM_NOT_FOUND:
        case ERROR_FTP_DROPPED:
            // These errors are answers about this address, so a retry makes sense only when there
            // is another mirror to turn to.
            retry = count >= 2;
            break;
        default:
            break;
        }
        if (!retry || budget <= 0 || IsCancelled()) return result;
        --budget;
        index = (index + 1) % count;
    }
}

DWORD DownloadSession::OpenUrl(const RcString& url, const wchar_t* verb) {
    UrlParts parts = SplitUrl(url);
    if (parts.Error) return parts.Error;
    // Set only once the URL has been split without error, so it names the last address that was
    // really tried.
    currentUrl = url;
    switch (parts.Scheme) {
    case INTERNET_SCHEME_FTP:
        return OpenFtp(url, parts);
    case INTERNET_SCHEME_HTTP:
    case INTERNET_SCHEME_HTTPS:
        return OpenHttp(url, parts, verb);
    case INTERNET_SCHEME_FILE:
        return OpenFile(url, parts);
    default:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
}

void DownloadSession::CloseRequest() {
    request.Close();
    connect.Close();
}
