/*
 * Checks how the error callback decides between a system dialog, the credentials dialog and
 * leaving an error alone. Certificate errors come with a WinINet request handle as context,
 * credential errors with the context of a provider. A fake system dialog records its arguments in
 * a global, and a provider subclass counts its calls and gives a fixed answer, so no window
 * appears.
 */
#include "stubs/setup/prerequisites/DownloadErrorCallback.h"
#include "stubs/setup/prerequisites/CredentialsProvider.h"
#include <gtest/gtest.h>

namespace {

struct DialogCall {
    int calls = 0;
    HWND owner = nullptr;
    HINTERNET request = nullptr;
    DWORD error = 0;
    DWORD flags = 0;
    DWORD answer = 0;
};
// Global because the fake is a plain function pointer and has no object to write to. Tests reset
// it before they count calls.
DialogCall g_dialog;

DWORD WINAPI FakeInternetErrorDlg(HWND owner, HINTERNET request, DWORD error, DWORD flags, LPVOID*) {
    ++g_dialog.calls;
    g_dialog.owner = owner;
    g_dialog.request = request;
    g_dialog.error = error;
    g_dialog.flags = flags;
    return g_dialog.answer;
}

// Stands in for the real dialog through the virtual ShowDialog, which OnError reaches by way of
// the provider's error context.
class AnsweringProvider : public CredentialsProvider {
public:
    explicit AnsweringProvider(bool confirm) : confirm_(confirm) {}
    bool ShowDialog(HWND owner) override {
        ++shown;
        this->owner = owner;
        return confirm_;
    }
    int shown = 0;
    // Starts as a non-null dummy, so finding null later proves that ShowDialog was really called
    // with a null owner.
    HWND owner = reinterpret_cast<HWND>(1);

private:
    bool confirm_;
};

}  // namespace

TEST(DownloadErrorCallback, CertificateErrorsGoToTheSystemDialogWithTheirRequest) {
    ScopedDownloadErrorSeams seams(DownloadErrorSeams{&FakeInternetErrorDlg});
    // A made-up handle that is only compared, never used, as the fake does not touch it.
    HINTERNET request = reinterpret_cast<HINTERNET>(0x1234);
    const DWORD wantedFlags =
        FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
    DownloadErrorCallback callback;
    for (int code : {12037, 12038, 12044, 12045}) {
        // Yes in the dialog gives 0 (resolved), No gives ERROR_CANCELLED.
        for (DWORD answer : {DWORD{0}, DWORD{ERROR_CANCELLED}}) {
            // Cleared in each round, so the call count below is for this one error only.
            g_dialog = DialogCall{};
            g_dialog.answer = answer;
            // The dialog's answer is passed on unchanged as the callback's result.
            EXPECT_EQ(static_cast<int>(answer), callback.OnError(L"https://host/x", code, request)) << code;
            EXPECT_EQ(1, g_dialog.calls);
            EXPECT_EQ(GetDesktopWindow(), g_dialog.owner);
            EXPECT_EQ(request, g_dialog.request);
            EXPECT_EQ(static_cast<DWORD>(code), g_dialog.error);
            EXPECT_EQ(wantedFlags, g_dialog.flags);
        }
        // Without its request nothing can be settled: the error stands.
        g_dialog = DialogCall{};
        // With no request the code itself comes back, not 0, because 0 would mean the error was
        // resolved.
        EXPECT_EQ(code, callback.OnError(nullptr, code, nullptr));
        EXPECT_EQ(0, g_dialog.calls);
    }
}

// ERROR_RETRY is returned only after a confirmed dialog. Cancelling gives 0, and so does a missing
// provider, which must not be dereferenced.
TEST(DownloadErrorCallback, CredentialsAreRetriedOnlyWhenTheDialogWasConfirmed) {
    ScopedDownloadErrorSeams seams(DownloadErrorSeams{&FakeInternetErrorDlg});
    g_dialog = DialogCall{};
    DownloadErrorCallback callback;
    AnsweringProvider confirming(true);
    AnsweringProvider cancelling(false);
    EXPECT_EQ(ERROR_RETRY, callback.OnError(L"u", kErrorCredentialsNeeded, confirming.GetErrorContext()));
    EXPECT_EQ(1, confirming.shown);
    EXPECT_EQ(nullptr, confirming.owner);
    EXPECT_EQ(0, callback.OnError(L"u", kErrorCredentialsNeeded, cancelling.GetErrorContext()));
    EXPECT_EQ(1, cancelling.shown);
    EXPECT_EQ(0, callback.OnError(L"u", kErrorCredentialsNeeded, nullptr));

    // Any other error is left standing, whatever the context.
    EXPECT_EQ(0, callback.OnError(L"u", 12029, confirming.GetErrorContext()));
    EXPECT_EQ(1, confirming.shown);
    EXPECT_EQ(0, g_dialog.calls);
    EXPECT_FALSE(callback.IsCancelled());
    EXPECT_FALSE(callback.IsPaused());
}
