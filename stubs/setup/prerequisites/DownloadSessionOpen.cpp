// The opens of one URL: HTTP(S), FTP and file:.
#include "stubs/setup/prerequisites/DownloadSession.h"

#include "platform/core/StringUtil.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"

#include <string>

namespace {

// These errors are put to the progress object by SendHttp, which may send again; other send errors
// end the open at once.
bool IsCertificateError(DWORD error) {
    return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
           error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED || error == ERROR_INTERNET_INVALID_CA;
}

// A header as text; empty when absent.
RcString QueryHeader(HINTERNET request, DWORD info) {
    // Sizes are in bytes while the buffer counts characters, hence the divisions. When 256
    // characters are too few, the failed call leaves the needed byte count in size, and the second
    // pass uses a buffer of that length plus one character. Another failure, such as an absent
    // header, ends with an empty text.
    std::wstring buffer(256, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (HttpQueryInfoW(request, info, &buffer[0], &size, nullptr)) {
            buffer.resize(size / sizeof(wchar_t));
            return RcString(buffer);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    }
    return RcString();
}

// The "realm" parameter of an authenticate header ("Basic realm=\"x\"").
RcString RealmOf(const RcString& header) {
    // The scheme word before the first blank is skipped and the rest is split at commas. For
    // Digest qop="auth", realm="files" the first part is named qop and passed over; the second
    // matches after trimming, and its value loses the quotes to give files.
    int blank = header.Find(L' ');
    if (blank < 0) return RcString();
    RcString rest = header.Mid(blank + 1);
    int start = 0;
    while (start <= rest.GetLength()) {
        int comma = rest.Find(L',', start);
        RcString part = comma < 0 ? rest.Mid(start) : rest.Mid(start, comma - start);
        int eq = part.Find(L'=');
        if (eq >= 0) {
            RcString name = part.Left(eq);
            name.Trim();
            if (name.CompareNoCase(L"realm") == 0) {
                RcString value = part.Mid(eq + 1);
                value.Trim();
                value.Trim(L"\"");
                return value;
            }
        }
        if (comma < 0) break;
        start = comma + 1;
    }
    return RcString();
}

// The address the request ended at, which differs from the one asked for after a redirect.
// SendHttp uses it for the scheme check and to name the address that wants credentials; on an
// empty result it names the original one.
RcString RequestUrl(HINTERNET request) {
    std::wstring buffer(2048, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!InternetQueryOptionW(request, INTERNET_OPTION_URL, &buffer[0], &size)) return RcString();
    buffer.resize(wcslen(buffer.c_str()));
    return RcString(buffer);
}

// The whole text must be digits: an empty text or "12a" returns false and leaves value untouched.
// SendHttp can thus tell an absent length from a length of 0.
bool ParseSize(const RcString& text, uint64_t& value) {
    if (text.IsEmpty()) return false;
    uint64_t v = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + static_cast<uint64_t>(c - L'0');
    }
    value = v;
    return true;
}

RcString ProxyHost() {
    RcString server;
    if (!GetDownloaderSeams().queryProxyServer || !GetDownloaderSeams().queryProxyServer(server)) {
        return RcString();
    }
    // "http=proxy:8080;https=other:8081" loses everything up to the first '=' and is then cut at
    // the first colon, leaving "proxy". A plain "proxy:8080" gives the same.
    int eq = server.Find(L'=');  // "http=host:port;..." lists
    if (eq >= 0) server = server.Mid(eq + 1);
    int end = server.FindOneOf(L":; ");
    return end < 0 ? server : server.Left(end);
}

}  // namespace

// Finds a user name and password for OpenFtp and SendHttp: a stored pair first, then one entered
// through the progress object. A result of 0 means user and password are filled and the caller
// should try again; kDownloadCredentialsMissing ends the caller's loop.
DWORD DownloadSession::AskCredentials(CredentialsKind kindOf, const RcString& url, const RcString& realm,
                                      const RcString& host, RcString& user, RcString& password) {
    IDownloadCredentials* credentials = owner.credentials_;
    if (!credentials) return kDownloadCredentialsMissing;
    // The request is described first because neither GetStored nor GetErrorContext is passed these
    // details.
    credentials->SetKind(kindOf);
    credentials->SetUrl(url);
    credentials->SetRealm(realm);
    credentials->SetHost(host);
    if (credentials->GetStored(user, password)) {
        credentials->Disarm();
        return 0;
    }
    if (!owner.progress_) return kDownloadCredentialsMissing;
    int answer = owner.progress_->OnError(url, kErrorCredentialsNeeded, credentials->GetErrorContext());
    // Both conditions are needed: the answer must be a retry, and a pair must really have been
    // entered.
    if (answer != ERROR_RETRY || !credentials->GetEntered(user, password)) return kDownloadCredentialsMissing;
    credentials->Disarm();
    return 0;
}

DWORD DownloadSession::OpenHttp(const RcString& url, const UrlParts& parts, const wchar_t* verb) {
    bool secure = parts.Scheme == INTERNET_SCHEME_HTTPS;
    // At most two passes: the only way round again needs attempt 0 and a resume offset, which is
    // cleared before the jump.
    for (int attempt = 0;; ++attempt) {
        CloseRequest();
        HINTERNET c = nullptr;
        DWORD error = Call(AsyncKind::Connect, [&] {
            c = InternetConnectW(internet.Get(), parts.HostName, parts.Port,
                                 parts.UserName.IsEmpty() ? nullptr : parts.UserName.GetString(),
                                 parts.Password.IsEmpty() ? nullptr : parts.Password.GetString(),
                                 INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this));
            return c != nullptr;
        });
        connect.Reset(c ? c : newHandle.load());
        if (error) return error;
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                      INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
        // An https download must not be turned into http: Wine follows such a
        // redirect whatever the flags, so the final address is checked too.
        flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP;
        RcString object = parts.UrlPath + parts.ExtraInfo;
        const wchar_t* accept[] = {L"*/*", nullptr};
        HINTERNET r = nullptr;
        error = Call(AsyncKind::OpenRequest, [&] {
            r = HttpOpenRequestW(connect.Get(), verb, object, L"HTTP/1.0", L"", accept, flags,
                                 reinterpret_cast<DWORD_PTR>(this));
            return r != nullptr;
        });
        request.Reset(r ? r : newHandle.load());
        if (error) return error;
        RcString headers;
        // An offset of 1000 asks for "bytes=1000-", which is everything from the 1001st byte to
        // the end.
        if (resumeOffset != 0) headers += L"Range: bytes=" + RcString(std::to_wstring(resumeOffset)) + L"-\r\n";
        // A year of 0 marks a time that was not set, so no condition is sent.
        if (owner.ifModifiedSince_.wYear != 0) {
            headers += L"If-Modified-Since: " + RcString(FormatHttpDate(owner.ifModifiedSince_)) + L"\r\n";
        }
        if (!owner.postBody_.IsEmpty()) {
            headers += L"Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n";
            // The UTF-8 body is kept in the session and not in a local, because SendHttp passes
            // its address to WinINet and may send it again after a credentials round.
            postData = WideToMultiByte(owner.postBody_.Std(), CP_UTF8);
        }
        if (!headers.IsEmpty()) {
            HttpAddRequestHeadersW(request.Get(), headers, static_cast<DWORD>(-1),
                                   HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
        }
        error = SendHttp(url, parts);
        // A Range past the end of the server's file: the partial file is not
        // a beginning of it. Start once more from 0.
        if (error == kRangeNotSatisfiable && attempt == 0 && resumeOffset != 0) {
            resumeOffset = 0;
            continue;
        }
        // kRangeNotSatisfiable is a signal between SendHttp and this loop. When no restart is left
        // it is turned into an ordinary WinINet error, so callers do not have to know it.
        if (error == kRangeNotSatisfiable) error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        if (error) CloseRequest();
        return error;
    }
}

// Sends the prepared request and turns the HTTP status into a result code, repeating on the same
// request handle after an accepted certificate error or new credentials. On a return of 0 the body
// is ready to be read, resumeOffset says where it belongs in the partial file, and remoteSize is
// the full size or 0 when unknown.
DWORD DownloadSession::SendHttp(const RcString& url, const UrlParts& parts) {
    if (owner.credentials_) owner.credentials_->Arm();
    for (;;) {
        DWORD error = Call(AsyncKind::Send, [&] {
            return HttpSendRequestW(request.Get(), nullptr, 0, postData.empty() ? nullptr : &postData[0],
                                    static_cast<DWORD>(postData.size())) != FALSE;
        });
        if (IsCertificateError(error)) {
            // Only an answer of 0 sends again. The request handle goes along as the error's
            // context; without a progress object the certificate error is final.
            if (owner.progress_ && owner.progress_->OnError(nullptr, static_cast<int>(error), request.Get()) == 0) {
                continue;
            }
            return error;
        }
        if (error) return error;
        DWORD status = 0;
        DWORD size = sizeof(status);
        if (!HttpQueryInfoW(request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                            nullptr)) {
            return GetLastError();
        }
        owner.statusCode_ = static_cast<int>(status);
        RcString finalUrl = RequestUrl(request.Get());
        if (parts.Scheme == INTERNET_SCHEME_HTTPS && !finalUrl.IsEmpty() &&
            finalUrl.Left(6).CompareNoCase(L"https:") != 0) {
            return ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
        }
        // Content-Length as text: the numeric query stops at 32 bits.
        uint64_t length = 0;
        bool hasLength = ParseSize(QueryHeader(request.Get(), HTTP_QUERY_CONTENT_LENGTH), length);
        // A 304 answer leaves the earlier lastModified_ alone. For other answers a missing or
        // unreadable header stores an all-zero time, so a value from a previous address does not
        // linger.
        if (owner.wantLastModified_ && status != HTTP_STATUS_NOT_MODIFIED) {
            SYSTEMTIME time{};
            size = sizeof(time);
            if (!HttpQueryInfoW(request.Get(), HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &size,
                                nullptr)) {
                time = SYSTEMTIME{};
            }
            owner.lastModified_ = time;
        }
        // Only a successful post needs the content type: Post takes the charset from it to decode
        // the answer.
        if (!owner.postBody_.IsEmpty() && status == HTTP_STATUS_OK) {
            owner.contentType_ = QueryHeader(request.Get(), HTTP_QUERY_CONTENT_TYPE);
        }
        switch (status) {
        case HTTP_STATUS_OK:
            remoteSize = length;
            // A 200 answer carries the whole file even if a range was asked for. With a 5000-byte
            // partial file and a length of 4000 the partial file cannot be its beginning. With a
            // length of 9000 the offset becomes 0 and Transfer creates the partial file anew.
            if (hasLength && length != 0 && length <= resumeOffset) return kDownloadPartialTooLarge;
            resumeOffset = 0;
            return 0;
        case HTTP_STATUS_PARTIAL_CONTENT:
            if (hasLength) {
                // The length of a 206 answer covers just the remaining bytes: offset 1000 plus
                // length 500 makes a full size of 1500.
                remoteSize = resumeOffset + length;
            } else {
                resumeOffset = remoteSize = 0;
            }
            return 0;
        case HTTP_STATUS_NOT_MODIFIED:
            return kDownloadNotModified;
        case HTTP_STATUS_DENIED:
        case HTTP_STATUS_PROXY_AUTH_REQ: {
            // 401 and 407 share one path; this flag picks the header to read, the kind of
            // credentials and the options to set.
            bool proxy = status == HTTP_STATUS_PROXY_AUTH_REQ;
            RcString realm = RealmOf(QueryHeader(request.Get(), proxy ? HTTP_QUERY_PROXY_AUTHENTICATE
                                                                       : HTTP_QUERY_WWW_AUTHENTICATE));
            RcString user, password;
            error = AskCredentials(proxy ? CredentialsKind::kProxy : CredentialsKind::kServer,
                                   finalUrl.IsEmpty() ? url : finalUrl, realm, proxy ? ProxyHost() : RcString(),
                                   user, password);
            if (error) return error;
            // The body of the refusal has to be read off before the same request handle can be
            // sent again. The new credentials are then set on that handle, and the next pass of
            // the loop sends it.
            DrainBody();
            InternetSetOptionW(request.Get(), proxy ? INTERNET_OPTION_PROXY_USERNAME : INTERNET_OPTION_USERNAME,
                               const_cast<wchar_t*>(user.GetString()), static_cast<DWORD>(user.GetLength()));
            InternetSetOptionW(request.Get(), proxy ? INTERNET_OPTION_PROXY_PASSWORD : INTERNET_OPTION_PASSWORD,
                               const_cast<wchar_t*>(password.GetString()),
                               static_cast<DWORD>(password.GetLength()));
            continue;
        }
        case HTTP_STATUS_FORBIDDEN:
            return kDownloadForbidden;
        case HTTP_STATUS_NOT_FOUND:
        case HTTP_STATUS_GONE:
            return kDownloadNotFound;
        case kHttpRangeNotSatisfiable:
            return kRangeNotSatisfiable;
        default:
            // Only a success answer carries the file: an error page must not
            // become the target.
            if (status < 200 || status > 299) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
            // Other 2xx answers count as the file from its first byte, so an existing partial file
            // is not appended to.
            resumeOffset = 0;
            remoteSize = length;
            return 0;
        }
    }
}

// A result of 0 together with available 0 marks the end of the body; DrainBody and Transfer both
// rely on that pair.
DWORD DownloadSession::QueryAvailable(DWORD& available) {
    available = 0;
    DWORD error = Call(AsyncKind::QueryData, [&] {
        return InternetQueryDataAvailable(request.Get(), &available, 0, 0) != FALSE;
    });
    // Completed later: the completion's error field holds the count.
    if (error == 0 && completed) available = asyncError;
    return error;
}

void DownloadSession::DrainBody() {
    char buffer[4096];
    // The bound keeps an endless error page from holding up the login: 256 reads of at most 4096
    // bytes stop after 1 MiB. Errors just end the draining, since the send that follows returns
    // its own.
    for (int guard = 0; guard < 256; ++guard) {
        DWORD available = 0;
        DWORD error = QueryAvailable(available);
        if (error || available == 0) return;
        DWORD read = 0;
        error = Call(AsyncKind::Read, [&] {
            // Asking for no more than is available keeps the read from waiting for further data.
            return InternetReadFile(request.Get(), buffer, std::min<DWORD>(available, sizeof(buffer)), &read) !=
                   FALSE;
        });
        if (error || read == 0) return;
    }
}
