// The FTP open of one URL.
#include "stubs/setup/prerequisites/DownloadSession.h"

#include "stubs/setup/prerequisites/Downloader.h"
#include "stubs/setup/prerequisites/IDownloadCredentials.h"

#include <string>

namespace {

// The number before the first blank of the last reply line.
int ReplyCode(const wchar_t* text) {
    // Each newline that is followed by more text moves the start forward, so a trailing newline
    // does not leave an empty last line. "220-Hello\r\n220 Ready\r\n" is read from "220 Ready" and
    // gives 220. _wtoi yields 0 for text without a leading number, which matches no reply code
    // tested below.
    const wchar_t* line = text;
    for (const wchar_t* p = text; *p; ++p) {
        if ((*p == L'\n') && p[1]) line = p + 1;
    }
    return _wtoi(line);
}

bool IsLoginFailure(DWORD error) {
    return error == ERROR_INTERNET_INCORRECT_USER_NAME || error == ERROR_INTERNET_INCORRECT_PASSWORD ||
           error == ERROR_INTERNET_LOGIN_FAILURE;
}

// "213 <size>".
bool ParseSizeReply(const wchar_t* text, uint64_t& size) {
    if (ReplyCode(text) != 213) return false;
    const wchar_t* p = wcschr(text, L' ');
    if (!p) return false;
    uint64_t v = 0;
    bool any = false;
    for (++p; *p >= L'0' && *p <= L'9'; ++p) {
        v = v * 10 + static_cast<uint64_t>(*p - L'0');
        any = true;
    }
    // "213 1048576" gives 1048576, the scan stopping at the line end. With no digit after the
    // blank the size becomes 0 and the result is false, so callers must test the result before
    // using the size.
    size = v;
    return any;
}

}  // namespace

DWORD DownloadSession::OpenFtp(const RcString& url, const UrlParts& parts) {
    if (owner.credentials_) owner.credentials_->Arm();
    RcString user = parts.UserName;
    RcString password = parts.Password;
    DWORD error = 0;
    for (;;) {
        // An FTP login is part of InternetConnectW, so a new user name and password need a new
        // connection. Each pass therefore drops the old handles first.
        CloseRequest();
        HINTERNET c = nullptr;
        error = Call(AsyncKind::Connect, [&] {
            c = InternetConnectW(internet.Get(), parts.HostName, parts.Port,
                                 user.IsEmpty() ? nullptr : user.GetString(),
                                 password.IsEmpty() ? nullptr : password.GetString(), INTERNET_SERVICE_FTP,
                                 INTERNET_FLAG_PASSIVE, reinterpret_cast<DWORD_PTR>(this));
            return c != nullptr;
        });
        // An asynchronous connect returns null and its handle arrives through newHandle. It is
        // stored before the error is examined, so connect owns it on the failing paths too.
        connect.Reset(c ? c : newHandle.load());
        if (!IsLoginFailure(error)) break;
        if (AskCredentials(CredentialsKind::kFtp, url, L"FTP Server", RcString(), user, password)) return error;
    }
    if (error) return error;
    auto command = [&](const RcString& text) {
        return Call(AsyncKind::FtpCommand, [&] {
            return FtpCommandW(connect.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, text, reinterpret_cast<DWORD_PTR>(this),
                               nullptr) != FALSE;
        });
    };
    // Servers refuse REST in ASCII mode, and Wine switches to binary only
    // when the file is opened.
    error = command(L"TYPE I");
    // Wine's FtpGetFileSize answers 0: the size comes from SIZE.
    uint64_t announced = 0;
    bool sized = false;
    // A failed SIZE is kept out of error: the download goes on and merely lacks an announced size.
    if (!error && command(L"SIZE " + parts.UrlPath) == 0) sized = ParseSizeReply(responseText, announced);
    if (!error && resumeOffset != 0) {
        error = command(L"REST " + RcString(std::to_wstring(resumeOffset)));
        // A refusal is the server's reply (an extended error): start at 0.
        if (error == ERROR_INTERNET_EXTENDED_ERROR) error = 0;
        // Only 350 confirms the restart position. After a refusal or another reply the server
        // sends the file from its beginning, so the offset must drop to 0 or Transfer would append
        // those bytes to the old partial file.
        if (!error && ReplyCode(responseText) != 350) resumeOffset = 0;
    }
    if (error) {
        CloseRequest();
        return error;
    }
    HINTERNET file = nullptr;
    error = Call(AsyncKind::FtpOpenFile, [&] {
        file = FtpOpenFileW(connect.Get(), parts.UrlPath, GENERIC_READ, FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD,
                            reinterpret_cast<DWORD_PTR>(this));
        return file != nullptr;
    });
    request.Reset(file ? file : newHandle.load());
    // Success without a handle becomes an error here, before the handle is used for the size
    // query.
    if (!error && !request) error = ERROR_INTERNET_EXTENDED_ERROR;
    if (error) {
        CloseRequest();
        return error;
    }
    DWORD high = 0;
    DWORD low = FtpGetFileSize(request.Get(), &high);
    uint64_t size = low == INVALID_FILE_SIZE ? 0 : (static_cast<uint64_t>(high) << 32 | low);
    // The handle's size wins, then the SIZE answer; 0 stands for unknown and switches off the
    // check below as well as Transfer's completeness test.
    remoteSize = size != 0 ? size : (sized ? announced : 0);
    // A 500-byte partial file against a 500-byte remote file already ends here. Download deletes
    // the partial file on this code.
    if (remoteSize != 0 && resumeOffset >= remoteSize) {
        CloseRequest();
        return kDownloadPartialTooLarge;
    }
    return 0;
}
