/*
 * Sorts a download's error code into certificate errors, put to the system's dialog, missing
 * credentials, put to the provider's dialog, and the rest, answered with 0; the system dialog is
 * called through one replaceable table.
 */
#include "stubs/setup/prerequisites/DownloadErrorCallback.h"

#include "stubs/setup/prerequisites/CredentialsProvider.h"

DownloadErrorSeams RealDownloadErrorSeams() {
    return DownloadErrorSeams{&InternetErrorDlg};
}

// The table is filled with the real function on first use and handed out by reference, so a scoped
// replacement can swap and restore it.
DownloadErrorSeams& GetDownloadErrorSeams() {
    static DownloadErrorSeams seams = RealDownloadErrorSeams();
    return seams;
}

bool IsCertificateError(int code) {
    return code == ERROR_INTERNET_SEC_CERT_DATE_INVALID || code == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
           code == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED || code == ERROR_INTERNET_INVALID_CA;
}

int DownloadErrorCallback::OnError(const wchar_t*, int code, void* context) {
    if (IsCertificateError(code)) {
        if (!context) return code;
        const DWORD flags =
            FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
        return static_cast<int>(GetDownloadErrorSeams().internetErrorDlg(
            GetDesktopWindow(), static_cast<HINTERNET>(context), static_cast<DWORD>(code), flags, nullptr));
    }
    // What context points to depends on the code, so the code is tested before the cast; without a
    // provider the answer is 0.
    if (code == kErrorCredentialsNeeded && context) {
        return static_cast<CredentialsProvider*>(context)->ShowDialog(nullptr) ? ERROR_RETRY : 0;
    }
    return 0;
}
