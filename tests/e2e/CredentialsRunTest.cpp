// The real setup.exe with basic UI and an UpdatesUrl probes the internet
// through the prefix's proxy (a proxy of this test): a 407 shows dialog 225,
// whose credentials reach the proxy as Proxy-Authorization; Cancel ends the
// probe; credentials from the command line answer the proxy without a dialog
// and are never sent to a server asking with 401. No password in the log.
#include "tests/e2e/CredentialsRunProxy.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/NativeDialogsRun.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/e2e/UpdateRunProxy.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include "resources/resource.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nativedialogs::NativeDialogsRun;

// Shared by the package SetUp builds and by Uninstall, which is how a product left by an earlier
// run is found.
const wchar_t kProductCode[] = L"{2B6D8F13-4A5C-4E27-9B31-6C8D0E2F4A95}";
const wchar_t kPayloadId[] = L"C5A00000000000000000000000000225";
const char kProxyHeader[] = "Proxy-Authorization: Basic dTpwQHNz";  // u:p@ss
constexpr DWORD kDialogLimitMs = 90000;
constexpr DWORD kRunLimitMs = 180000;

void Uninstall() {
    // Nothing is done when the product is unknown, so this can be called before, between and after
    // runs. The UI level is set first because it governs the removal that follows.
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

// Escapes the backslash, the quote and the two line break characters: C:\a becomes C:\\a. Other
// control characters pass unchanged, so the text must not hold them.
std::string JsonText(const std::wstring& text) {
    std::string out;
    for (char c : hostbuild::Utf8(text)) {
        if (c == '\\' || c == '"') out += '\\', out += c;
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

HWND CredentialsDialogOf(const NativeDialogsRun& run) {
    for (HWND window : run.VisibleWindows())
        if (StartsWith(WindowTree::Describe(window).text, L"Connect to ")) return window;
    return nullptr;
}

// The dialog of run, or null once the run ended without one.
HWND WaitForDialogOrEnd(const NativeDialogsRun& run) {
    // Stays null if the run is over or kDialogLimitMs has passed, so null alone does not prove
    // that the run has ended.
    HWND dialog = nullptr;
    UiDriver::WaitUntil(
        [&] {
            dialog = CredentialsDialogOf(run);
            return dialog || !run.Running();
        },
        kDialogLimitMs, 100);
    return dialog;
}

// Cancels every dialog 225 that run shows until it ends; how many it showed.
int CancelEveryDialog(const NativeDialogsRun& run) {
    int count = 0;
    // The limit of 5 keeps a program that asks again after each Cancel from holding the test
    // forever. A dialog is counted before it is clicked, so one that cannot be cancelled still
    // shows in the result.
    for (HWND dialog = WaitForDialogOrEnd(run); dialog && count < 5; dialog = WaitForDialogOrEnd(run)) {
        ++count;
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || !UiDriver::Activate(dialog) || !UiDriver::ClickCentre(cancel)) break;
        // Without this wait the next round could find the same dialog still closing and count it
        // twice.
        UiDriver::WaitForGone(dialog, 10000);
    }
    return count;
}

bool HasPassword(const std::wstring& text) { return text.find(L"p@ss") != std::wstring::npos; }

class CredentialsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        // The skip comes before anything is installed or written. TearDown still runs after it, so
        // it has to work without a payload.
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        Uninstall();
        TestPackageBuilder b(folder_.File(L"product.msi"));
        EXPECT_TRUE(b.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(b.Finish());
        exe_ = WritePayload();
    }
    void TearDown() override {
        UiDriver::MoveTo(POINT{1270, 1010});
        Uninstall();
        setuprun::RemoveTree(setuprun::ExtractionFolder(kPayloadId));
    }

    // setup-basic.exe: basic UI, an update file that is not there (so a
    // successful probe changes nothing but the requests seen).
    std::wstring WritePayload() {
        // The text has backslashes and line breaks, so it passes through JsonText before it goes
        // into the description. Its extraction folder ends in kPayloadId, and TearDown asks for
        // the folder to remove by the same id.
        const std::wstring settings =
            L"[GeneralOptions]\r\nOptions=b\r\nProductVersion=1.0.0.0\r\nUpdatesUrl=file:///" +
            folder_.File(L"none.twu") +
            L"\r\nDefaultProdCode={12345678-1234-1234-1234-123456789ABC}\r\nExtractionFolder=[TempFolder]tw-run-" +
            std::wstring(kPayloadId) + L"\\\r\n";
        const std::string description =
            "{\"id\": \"" + hostbuild::Utf8(kPayloadId) + "\", \"flags\": 514, \"entries\": [" +
            "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + JsonText(settings) + "\"}," +
            "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"product.msi\"}]}";
        const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
        // The exit code is written whether or not the tool succeeds, since echo stands on its own
        // line. It goes to a partial file that is then renamed, so whoever looks for
        // payload.status never reads it half written.
        const std::string script = "cd '" + unixFolder + "' && python3 '" + hostbuild::UnixPath(SourceDir()) +
                                   "/tools/payload/write_payload.py' --desc basic.json --exe '" +
                                   hostbuild::UnixPath(setup_) +
                                   "' --out setup-basic.exe > payload.log 2>&1\n"
                                   "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
        const std::wstring status = folder_.File(L"payload.status");
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"basic.json"), description));
        EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
        EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
        EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
        return folder_.File(L"setup-basic.exe");
    }

    std::wstring LogArguments() const { return L"/exelog \"" + Log() + L"\""; }
    std::wstring Log() const { return folder_.File(L"setup.log"); }

    // Waits for the end of run: exit 0 and the product installed, the log
    // free of the password.
    void ExpectInstalled(NativeDialogsRun& run) {
        DWORD exitCode = 1;
        // A failed ASSERT leaves only this method, so after a timeout the calling test goes on
        // with its own checks.
        ASSERT_TRUE(run.WaitForExit(kRunLimitMs, exitCode)) << WindowTree::Narrow(run.Dump());
        const std::wstring log = setuprun::ReadLog(Log());
        EXPECT_EQ(0u, exitCode) << setuprun::Printable(log);
        // An empty log would pass the password check without proving anything.
        EXPECT_FALSE(log.empty());
        EXPECT_FALSE(HasPassword(log)) << setuprun::Printable(log);
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    }

    std::wstring setup_;
    std::wstring exe_;
    ScratchFolder folder_;
};

}  // namespace

TEST_F(CredentialsRunTest, DialogCredentialsAnswerTheProxy) {
    CredentialsRunProxy proxy(CredentialsRunProxy::Mode::kProxyAuth);
    ASSERT_NE(0, proxy.Port());
    updaterun::UpdateRunProxy prefixProxy(proxy.Port());
    ASSERT_TRUE(prefixProxy.IsSet());

    // Declared last and so destroyed first: the proxy still answers for as long as run exists.
    NativeDialogsRun run(exe_, LogArguments());
    ASSERT_TRUE(run.Started());
    HWND dialog = WaitForDialogOrEnd(run);
    ASSERT_TRUE(dialog) << "no dialog 225; requests:\n" << proxy.Requests();
    // A proxy's refusal names the proxy (Wine answers the per-connection
    // proxy query).
    EXPECT_EQ(L"Connect to 127.0.0.1", WindowTree::Describe(dialog).text);
    HWND ok = GetDlgItem(dialog, IDOK);
    HWND user = GetDlgItem(dialog, IDC_CREDENTIALS_USER);
    HWND password = GetDlgItem(dialog, IDC_CREDENTIALS_PASSWORD);
    ASSERT_TRUE(ok && user && password) << WindowTree::Narrow(run.Dump());
    EXPECT_FALSE(IsWindowEnabled(ok)) << "Ok stays off while the name is empty";
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"credentials-225").empty());
    EXPECT_EQ(std::string::npos, proxy.Requests().find("Proxy-Authorization")) << proxy.Requests();

    ASSERT_TRUE(UiDriver::Activate(dialog));
    // Without Shift the key gives a lower-case u, the name in kProxyHeader. It goes to whatever
    // has the focus, so Ok becoming enabled also shows that the name field had it.
    ASSERT_TRUE(UiDriver::PressKey('U'));
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return IsWindowEnabled(ok) != FALSE; }, 5000));
    // WM_SETTEXT puts the text in directly, so the @ does not depend on the keyboard layout; the
    // system carries the string over to the other process.
    SendMessageW(password, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"p@ss"));
    EXPECT_FALSE(UiDriver::SaveShot(dialog, L"credentials-225-filled").empty());
    ASSERT_TRUE(UiDriver::ClickCentre(ok));

    ExpectInstalled(run);
    EXPECT_NE(std::string::npos, proxy.Requests().find(kProxyHeader)) << proxy.Requests();
}

TEST_F(CredentialsRunTest, CancelEndsTheProbe) {
    CredentialsRunProxy proxy(CredentialsRunProxy::Mode::kProxyAuth);
    ASSERT_NE(0, proxy.Port());
    updaterun::UpdateRunProxy prefixProxy(proxy.Port());
    ASSERT_TRUE(prefixProxy.IsSet());

    NativeDialogsRun run(exe_, LogArguments());
    ASSERT_TRUE(run.Started());
    HWND dialog = WaitForDialogOrEnd(run);
    ASSERT_TRUE(dialog) << "no dialog 225; requests:\n" << proxy.Requests();
    // Taken before Cancel, so a request made after it shows as a higher count.
    const size_t seen = proxy.RequestCount();
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(UiDriver::Activate(dialog));
    ASSERT_TRUE(UiDriver::ClickCentre(cancel));
    ASSERT_TRUE(UiDriver::WaitForGone(dialog, 10000));
    // Waits until the run ends or the limit passes, and so also catches a dialog that comes late.
    EXPECT_EQ(0, CancelEveryDialog(run)) << "asked again after Cancel";

    ExpectInstalled(run);
    EXPECT_EQ(seen, proxy.RequestCount()) << "no request after Cancel:\n" << proxy.Requests();
}

// "/username"/"/password" serve the proxy only: a proxy's 407 is answered
// without a dialog, a server's 401 never gets them (its dialog is cancelled).
TEST_F(CredentialsRunTest, CommandLineCredentialsServeTheProxyOnly) {
    // In the first case the proxy takes the credentials, so no dialog comes and the header is
    // recorded. In the second nothing asks for proxy credentials: the 401 shows one dialog, Cancel
    // ends it, and neither header may appear.
    struct Case {
        const char* name;
        CredentialsRunProxy::Mode mode;
        int dialogs;
        bool proxyHeader;
    } cases[] = {
        {"proxy 407", CredentialsRunProxy::Mode::kProxyAuth, 0, true},
        {"server 401", CredentialsRunProxy::Mode::kServerAuth, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CredentialsRunProxy proxy(c.mode);
        ASSERT_NE(0, proxy.Port());
        updaterun::UpdateRunProxy prefixProxy(proxy.Port());
        ASSERT_TRUE(prefixProxy.IsSet());

        NativeDialogsRun run(exe_, LogArguments() + L" /username u /password p@ss");
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(c.dialogs, CancelEveryDialog(run)) << proxy.Requests();
        ExpectInstalled(run);
        const std::string requests = proxy.Requests();
        EXPECT_EQ(c.proxyHeader, requests.find(kProxyHeader) != std::string::npos) << requests;
        // The leading line break ties the match to the start of a line; a bare "Authorization:"
        // would also be found inside "Proxy-Authorization:".
        EXPECT_EQ(std::string::npos, requests.find("\r\nAuthorization:")) << requests;
        // Without a single request the checks for missing headers would pass for nothing.
        EXPECT_LE(1u, proxy.RequestCount());
        // The next case needs a fresh start: a product still installed would satisfy
        // ExpectInstalled even if that setup did nothing, and the old log could be taken for the
        // new one.
        Uninstall();
        DeleteFileW(Log().c_str());
    }
}
