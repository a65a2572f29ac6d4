#pragma once
// The progress object of the setup's connectivity probe: every operation is
// the default except OnError, which settles what the user can settle.
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <windows.h>
#include <wininet.h>

// The system's internet error dialog, a seam for the tests.
struct DownloadErrorSeams {
    DWORD(WINAPI* internetErrorDlg)(HWND owner, HINTERNET request, DWORD error, DWORD flags, LPVOID* data);
};
DownloadErrorSeams& GetDownloadErrorSeams();
DownloadErrorSeams RealDownloadErrorSeams();

class ScopedDownloadErrorSeams {
public:
    explicit ScopedDownloadErrorSeams(const DownloadErrorSeams& seams) : saved_(GetDownloadErrorSeams()) {
        GetDownloadErrorSeams() = seams;
    }
    ~ScopedDownloadErrorSeams() { GetDownloadErrorSeams() = saved_; }
    ScopedDownloadErrorSeams(const ScopedDownloadErrorSeams&) = delete;
    ScopedDownloadErrorSeams& operator=(const ScopedDownloadErrorSeams&) = delete;

private:
    DownloadErrorSeams saved_;
};

// True for the WinINet certificate errors that the system dialog can settle:
// 12037 date invalid, 12038 name invalid, 12044 client certificate needed,
// 12045 unknown authority.
bool IsCertificateError(int code);

class DownloadErrorCallback : public IBootstrapperProgress {
public:
    // A certificate error with its request handle as context: the system's
    // dialog for it (owned by the desktop, changing the request's options),
    // answered with the dialog's result (0 when the user accepted). Without a
    // handle the code itself, so it never counts as settled.
    // kErrorCredentialsNeeded with the CredentialsProvider as context: its
    // dialog, ERROR_RETRY when the user confirmed it. Everything else: 0, the
    // error stands.
    int OnError(const wchar_t* subject, int code, void* context) override;
};
