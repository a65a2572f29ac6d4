/*
 * Runs downloads, form posts and probes, each through a DownloadSession of its own that lives for
 * one call. The session reads the settings stored here and writes the status code, modification
 * time and content type back, so setters belong before a call and getters after it. Download
 * checks its addresses, opens one of them and has the session bring the data to the target by way
 * of a ".part" file. Post takes the same transfer route into a temporary file and decodes that
 * into text, while Probe stops after the headers. Results are 0 or an error code.
 */
#include "stubs/setup/prerequisites/Downloader.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Holders.h"
#include "platform/core/StringUtil.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/prerequisites/DownloadSession.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"

#include <iterator>
#include <string>

namespace {

bool IsAbsolutePath(const RcString& path) {
    return path.Left(2) == L"\\\\" || (path.GetLength() >= 2 && path[1] == L':');
}

RcString FileNameOf(const RcString& path) {
    int slash = path.ReverseFind(L'\\');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// A missing file and an empty one both give 0, which Download can use directly as "start from the
// beginning".
uint64_t SizeOfFile(const RcString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
    return static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

RcString DecodeAnswer(const std::string& bytes, const RcString& charset) {
    if (charset.CompareNoCase(L"utf-16") == 0) {
        // The bytes are taken as 16-bit units as they stand; halving the size drops an odd last
        // byte.
        return RcString(reinterpret_cast<const wchar_t*>(bytes.data()), static_cast<int>(bytes.size() / 2));
    }
    // Stays in force when the charset is empty or not one of those compared here.
    UINT codePage = CP_ACP;
    if (charset.CompareNoCase(L"utf-8") == 0) {
        codePage = CP_UTF8;
    } else if (charset.CompareNoCase(L"ISO-8859-1") == 0) {
        codePage = 28591;
    } else if (charset.CompareNoCase(L"US-ASCII") == 0) {
        codePage = CP_THREAD_ACP;
    }
    return MultiByteToCString(bytes.data(), static_cast<int>(bytes.size()), codePage);
}

}  // namespace

// Both pointers may be null: they are tested before use. Without a progress object errors are only
// returned, and credentials can come only from the stored ones.
Downloader::Downloader(IBootstrapperProgress* progress, IDownloadCredentials* credentials)
    : progress_(progress), credentials_(credentials) {}

Downloader::~Downloader() = default;

void Downloader::SetProxy(const RcString& proxy) { proxy_ = proxy; }
RcString Downloader::GetProxy() const { return proxy_; }
void Downloader::SetRetryCount(int count) {
    // A negative count is ignored and the previous value stays.
    if (count >= 0) retryCount_ = count;
}
void Downloader::SetConnectTimeout(int ms) {
    // 0 is ignored, so it cannot be used to clear a timeout set earlier.
    if (ms != 0) connectTimeout_ = ms;
}
void Downloader::SetIfModifiedSince(const SYSTEMTIME& time) { ifModifiedSince_ = time; }
void Downloader::SetWantLastModified(bool want) { wantLastModified_ = want; }
void Downloader::SetGrantEveryone(bool grant) { grantEveryone_ = grant; }
SYSTEMTIME Downloader::GetLastModified() const { return lastModified_; }
void Downloader::SetResume(bool resume) { resume_ = resume; }
void Downloader::SetExpectedSize(uint64_t size) { expectedSize_ = size; }
void Downloader::SetProgress(IBootstrapperProgress* progress) { progress_ = progress; }
RcString Downloader::GetContentType() const { return contentType_; }
int Downloader::GetStatusCode() const { return statusCode_; }

void Downloader::AddPostField(const RcString& name, const RcString& value) {
    // Adding a=1 and then b=2 gives "a=1&b=2". A body that is not empty also makes OpenHttp send
    // the form content type.
    if (!postBody_.IsEmpty()) postBody_ += L"&";
    postBody_ += name + L"=" + value;
}

bool Downloader::GetCharset(RcString& charset) const {
    const std::wstring& text = contentType_.Std();
    // "text/html;charset=utf-8" is split at the semicolon; the first part has no '=' and the
    // second gives "utf-8". When nothing matches, charset keeps what the caller had in it.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        std::wstring part = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        size_t eq = part.find(L'=');
        if (eq != std::wstring::npos && RcString(part.substr(0, eq)).CompareNoCase(L"charset") == 0) {
            charset = RcString(part.substr(eq + 1));
            return true;
        }
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return false;
}

int32_t Downloader::DownloadUrl(const RcString& url, const RcString& target) {
    return Download(std::vector<RcString>{url}, target);
}

int32_t Downloader::Download(const std::vector<RcString>& urls, const RcString& target) {
    DownloadSession session(*this);
    session.urls = urls;
    session.target = target;
    session.partial = target + L".part";
    session.reconnectAllowed = true;
    // Reports a failure and returns the same code, so the message shown and the result cannot
    // differ.
    auto fail = [&](const wchar_t* subject, DWORD code) {
        if (progress_) progress_->OnError(subject, static_cast<int>(code), nullptr);
        return static_cast<int32_t>(code);
    };
    if (urls.empty()) return fail(nullptr, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    // The whole list is checked before anything is opened: one malformed address or unsupported
    // scheme fails the download even if the others are usable.
    for (const RcString& url : urls) {
        UrlParts parts = SplitUrl(url);
        if (parts.Error) return fail(nullptr, parts.Error);
        switch (parts.Scheme) {
        case INTERNET_SCHEME_FILE:
            // One file address in the list turns reconnecting off for the whole download.
            session.reconnectAllowed = false;
            break;
        case INTERNET_SCHEME_FTP:
        case INTERNET_SCHEME_HTTP:
        case INTERNET_SCHEME_HTTPS:
            break;
        default:
            return fail(nullptr, ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        }
    }
    if (DWORD error = session.OpenInternet()) return static_cast<int32_t>(error);
    RcString fileName = FileNameOf(target);
    if (!IsAbsolutePath(target)) return fail(fileName, static_cast<DWORD>(kDownloadTargetNotAbsolute));
    // A 3000-byte ".part" file makes the open ask for the data from offset 3000. The open may
    // reset this to 0, and Transfer then starts the file again.
    session.resumeOffset = resume_ ? SizeOfFile(session.partial) : 0;
    DWORD error = session.OpenMirrors(L"GET");
    // Tested before the error, so that a cancelled download is not reported as a failure.
    if (session.IsCancelled()) return kDownloadCancelled;
    // An unchanged file is an outcome for the caller, not an error to show.
    if (error == static_cast<DWORD>(kDownloadNotModified)) return kDownloadNotModified;
    if (error) {
        // The partial file is not the beginning of the server's file.
        if (error == static_cast<DWORD>(kDownloadPartialTooLarge)) DeleteFileW(session.partial);
        return fail(fileName, error);
    }
    // The sizes are compared only when both are known, 0 meaning unknown. Doing it here refuses a
    // wrong file before Transfer writes anything.
    if (expectedSize_ != 0 && session.remoteSize != 0 && session.remoteSize != expectedSize_) {
        return fail(fileName, static_cast<DWORD>(kDownloadSizeMismatch));
    }
    // A non-empty localSource means there is a local file to copy instead of an open answer to
    // read.
    error = session.localSource.IsEmpty() ? session.Transfer() : session.CopyLocal();
    session.CloseRequest();
    return static_cast<int32_t>(error);
}

int32_t Downloader::Post(const RcString& url, RcString& answer) {
    DownloadSession session(*this);
    session.urls = {url};
    session.retryCount = 0;
    session.target = RcString(MakeTempFilePath(L"123", L"DLD"));
    session.partial = session.target + L".part";
    UrlParts parts = SplitUrl(url);
    if (parts.Error) return static_cast<int32_t>(parts.Error);
    if (parts.Scheme != INTERNET_SCHEME_HTTP && parts.Scheme != INTERNET_SCHEME_HTTPS) {
        DeleteFileW(session.target);
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    DWORD error = session.OpenInternet();
    if (!error) {
        session.resumeOffset = 0;
        error = session.OpenUrl(url, L"POST");
        // Neither an unchanged answer nor a cancellation is shown as an error, but both still
        // reach the caller as the result.
        if (error && error != static_cast<DWORD>(kDownloadNotModified) && !session.IsCancelled()) {
            session.ReportError(nullptr, error);
        }
    }
    if (!error) error = session.Transfer();
    if (!error) {
        // SendHttp also accepts other 2xx answers, but it records the content type only for 200;
        // the rest count as a failed post.
        if (statusCode_ == HTTP_STATUS_OK) {
            // A plain read: std::ifstream would link the stream locale's facets.
            std::string bytes;
            ScopedHandle in(CreateFileW(session.target, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            char chunk[4096];
            DWORD got = 0;
            while (in && ReadFile(in.Get(), chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
            RcString charset;
            // The result can be ignored: with no charset in the header the text stays empty and
            // DecodeAnswer uses the system's ANSI code page.
            GetCharset(charset);
            answer = DecodeAnswer(bytes, charset);
        } else {
            error = static_cast<DWORD>(kDownloadPostFailed);
        }
    }
    session.CloseRequest();
    // The answer is in memory by now, so both files go, whether the post succeeded or failed along
    // the way.
    DeleteFileW(session.target);
    DeleteFileW(session.partial);
    return static_cast<int32_t>(error);
}

int32_t Downloader::Probe(const RcString& url) {
    DownloadSession session(*this);
    session.urls = {url};
    UrlParts parts = SplitUrl(url);
    if (parts.Error) return static_cast<int32_t>(parts.Error);
    if (DWORD error = session.OpenInternet()) return static_cast<int32_t>(error);
    session.resumeOffset = 0;
    // HEAD brings the headers without a body, so nothing is transferred; the status stays readable
    // through GetStatusCode.
    DWORD error = session.OpenUrl(url, L"HEAD");
    session.CloseRequest();
    return static_cast<int32_t>(error);
}
