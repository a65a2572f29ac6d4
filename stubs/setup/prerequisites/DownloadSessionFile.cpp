// The file: open (local paths and network shares) and the local copy.
#include "stubs/setup/prerequisites/DownloadSession.h"

#include "platform/core/FileUtil.h"
#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/DownloaderSeams.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"

#include <climits>

namespace {

// The errors that lead to a question for credentials. Others, such as access denied, go back to
// the caller without a prompt.
bool IsLogonFailure(DWORD error) {
    return error == ERROR_INVALID_PASSWORD || error == ERROR_LOGON_FAILURE || error == ERROR_BAD_USERNAME;
}

// Connects without a drive letter, as no local name is given. The password comes before the user
// name in this call.
DWORD ConnectShare(const RcString& share, const RcString& user, const RcString& password) {
    NETRESOURCEW resource{};
    resource.dwType = RESOURCETYPE_DISK;
    resource.lpRemoteName = const_cast<wchar_t*>(share.GetString());
    return GetDownloaderSeams().addConnection(&resource, password, user, 0);
}

struct CopyState {
    DownloadSession* session;
    bool begun;
    uint64_t reported;
};

DWORD CALLBACK CopyProgress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                            HANDLE, HANDLE, LPVOID data) {
    auto* state = static_cast<CopyState*>(data);
    IBootstrapperProgress* progress = state->session->Progress();
    // Without a progress object nothing is reported, but the cancel test below still runs.
    if (progress) {
        if (!state->begun) {
            // The total is capped for the int parameter: a file of 3 GB is announced as
            // 2147483647.
            progress->Begin(1, static_cast<int>(std::min<LONGLONG>(total.QuadPart, INT_MAX)), nullptr);
            state->begun = true;
        }
        uint64_t now = static_cast<uint64_t>(done.QuadPart);
        // The system gives the bytes copied so far, while Step wants the increase: 65536 followed
        // by 131072 yields two steps of 65536.
        if (now > state->reported) progress->Step(static_cast<int>(std::min<uint64_t>(now - state->reported, INT_MAX)));
        state->reported = now;
    }
    return state->session->IsCancelled() ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
}

}  // namespace

DWORD DownloadSession::OpenFile(const RcString& url, const UrlParts& parts) {
    if (owner.credentials_) owner.credentials_->Arm();
    RcString path = parts.UrlPath;
    // Everything before the last backslash is connected to: \\server\data\a.msi gives
    // \\server\data. A path without one is used whole.
    int slash = path.ReverseFind(L'\\');
    RcString share = slash < 0 ? path : path.Left(slash);
    // Wine has no network provider (1222): the connection is a courtesy,
    // the file's own error decides.
    if (!parts.UserName.IsEmpty()) ConnectShare(share, parts.UserName, parts.Password);
    // Repeats until the file's attributes can be read, the error is no logon failure or no
    // credentials are given. The result of ConnectShare is ignored, because the next attribute
    // query shows whether it helped.
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetDownloaderSeams().fileAttributes(path, GetFileExInfoStandard, &data)) {
            // The high half is widened before the shift, which would be undefined on 32 bits. A
            // high half of 1 and a low half of 0 make 4294967296 bytes.
            remoteSize = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
            resumeOffset = 0;
            localSource = path;
            return 0;
        }
        DWORD error = GetLastError();
        if (!IsLogonFailure(error)) return error;
        RcString user, password;
        if (AskCredentials(CredentialsKind::kShare, url, L"Local Network Server", RcString(), user, password)) {
            // The file's logon error is returned, not the result of the question, so the caller
            // learns why the file could not be opened.
            return error;
        }
        ConnectShare(share, user, password);
    }
}

DWORD DownloadSession::CopyLocal() {
    FILETIME lastWrite{};
    // A year of 0 means that no date condition was set.
    bool wantTime = owner.wantLastModified_ || owner.ifModifiedSince_.wYear != 0;
    SYSTEMTIME sourceTime{};
    if (wantTime) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(localSource, GetFileExInfoStandard, &data)) {
            DWORD error = GetLastError();
            ReportError(nullptr, error);
            return error;
        }
        lastWrite = data.ftLastWriteTime;
        ULARGE_INTEGER t;
        t.LowPart = lastWrite.dwLowDateTime;
        t.HighPart = lastWrite.dwHighDateTime;
        // File times count units of 100 ns, so 10000 of them make a millisecond, the finest step
        // of SYSTEMTIME. Without the cut, an unchanged file with a finer time would look newer
        // than the date saved from it and be copied again.
        t.QuadPart -= t.QuadPart % 10000;  // whole milliseconds
        lastWrite.dwLowDateTime = t.LowPart;
        lastWrite.dwHighDateTime = t.HighPart;
        FileTimeToSystemTime(&lastWrite, &sourceTime);
        if (owner.ifModifiedSince_.wYear != 0) {
            FILETIME since{};
            SystemTimeToFileTime(&owner.ifModifiedSince_, &since);
            // An equal time counts as unchanged. This returns before any folder is created and is
            // not reported as an error.
            if (CompareFileTime(&since, &lastWrite) >= 0) return kDownloadNotModified;
        }
    }
    DWORD error = FileUtil::CreateFolderPath(FileUtil::GetFolderPart(partial), true);
    if (error) {
        ReportError(nullptr, error);
        return error;
    }
    if (owner.grantEveryone_ && !FileUtil::PathExists(partial)) {
        // Creates the partial file first, for the copy to write over. The handle closes at the end
        // of this block, which it must, since the file is opened unshared and the copy could not
        // open it otherwise.
        ScopedHandle created(CreatePartialFile(false));
    }
    CopyState state{this, false, 0};
    if (!GetDownloaderSeams().copyFile(localSource, partial, &CopyProgress, &state, nullptr, 0)) {
        error = GetLastError();
        // A cancel from CopyProgress also makes the copy fail, so it is tested first and returned
        // without an error report.
        if (IsCancelled()) return kDownloadCancelled;
        ReportError(nullptr, error);
        return error;
    }
    error = PlaceTarget();
    // The time is handed to the owner only when the file has reached its final place.
    if (!error && owner.wantLastModified_) owner.lastModified_ = sourceTime;
    return error;
}
