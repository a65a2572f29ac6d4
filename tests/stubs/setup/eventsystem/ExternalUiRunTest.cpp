// Whole external-UI runs of real packages through ExternalUiManager, in this
// process: the thread modes, the hand-over to msiexec.exe and the refusals.
#include "stubs/setup/ExternalUiManager.h"

#include <gtest/gtest.h>
#include <msi.h>
#include <functional>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t kRegistryKey[] = L"Software\\TwTests\\ExternalUiRunTest";
const wchar_t kProductCode[] = L"{7D3A5E21-4B6C-4F8D-9E0A-1C2B3D4E5F71}";

std::wstring ReadTestValue(const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// Runs body on a helper thread; false when it did not end within the limit.
bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

std::vector<std::wstring>& BoxTexts() {
    static std::vector<std::wstring> texts;
    return texts;
}

int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    BoxTexts().push_back(text ? text : L"");
    return IDOK;
}

class ExternalUiRunTest : public ::testing::Test {
protected:
    ExternalUiRunTest() : seams_(BoxSeams()) { BoxTexts().clear(); }
    void TearDown() override {
        if (MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    static InstallerUiSeams BoxSeams() {
        InstallerUiSeams seams = RealInstallerUiSeams();
        seams.messageBox = &RecordBox;
        return seams;
    }

    // The minimal package with a registry value from MYPROP; inProcess asks
    // for the program's own UI-sequence run.
    std::wstring BuildPackage(bool inProcess, const wchar_t* platform = L"Intel;1033") {
        const std::wstring path = folder_.File(L"run.msi");
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        if (inProcess) {
            EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        }
        EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, L"MyProp", L"[MYPROP]"));
        EXPECT_TRUE(builder.SetSummary(platform));
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    // Execute over args; fails the test when the run does not end in time.
    int32_t Execute(std::deque<std::wstring> args) {
        ExternalUiManager manager(args);
        int32_t result = -12345;
        EXPECT_TRUE(EndsWithin(60000, [&] {
            manager.Init(nullptr, args);
            result = manager.Execute();
        })) << "the run hangs";
        return result;
    }

    ScratchFolder folder_;
    ScopedInstallerUiSeams seams_;
    ScopedExecutePhaseSeams executeSeams_{SetupExeSeams()};
};

}  // namespace

TEST_F(ExternalUiRunTest, QuietRunIsHandedToMsiexecWithItsProperties) {
    const std::wstring package = BuildPackage(false);
    EXPECT_EQ(0, Execute({L"/i", package, L"/qn", L"/no_ini", L"MYPROP=two words"}));
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    EXPECT_EQ(L"two words", ReadTestValue(L"MyProp"));

    EXPECT_EQ(0, Execute({L"/x", kProductCode, L"/qn"}));
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    EXPECT_TRUE(BoxTexts().empty());
}

// Full UI that never shows a dialog ends in both thread modes.
TEST_F(ExternalUiRunTest, InProcessRunWithoutDialogsEnds) {
    for (const bool uiThread : {false, true}) {
        const std::wstring package = BuildPackage(true);
        std::deque<std::wstring> args = {L"/i", package, L"MYPROP=in process"};
        if (uiThread)
            args.push_back(L"/uithread");
        EXPECT_EQ(0, Execute(args)) << uiThread;
        EXPECT_EQ(L"in process", ReadTestValue(L"MyProp")) << uiThread;
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    }
}

TEST_F(ExternalUiRunTest, RefusedRuns) {
    // An Itanium package fits neither an x86 nor an x64 machine.
    const std::wstring package = BuildPackage(true, L"Intel64;1033");
    EXPECT_EQ(static_cast<int32_t>(0xE0000005), Execute({L"/i", package, L"/qn", L"/uithread"}));
    EXPECT_TRUE(BoxTexts().empty());
    // With full UI the refusal is shown once, after the worker has ended.
    EXPECT_EQ(static_cast<int32_t>(0xE0000005), Execute({L"/i", package}));
    EXPECT_EQ(1u, BoxTexts().size());
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));

    // A package that does not exist gives 1619 (Wine's MsiOpenPackageW says
    // ERROR_FILE_NOT_FOUND; the session object answers as Windows does).
    BoxTexts().clear();
    EXPECT_EQ(ERROR_INSTALL_PACKAGE_OPEN_FAILED, Execute({L"/i", folder_.File(L"missing.msi"), L"/qn"}));
    EXPECT_TRUE(BoxTexts().empty());
}

// The same through the program's entry: the process command line's quoting
// reaches msiexec.exe intact, and the full exit code comes back.
TEST_F(ExternalUiRunTest, SetupExeInstallsAndRemovesQuietly) {
    const std::wstring setup = BuildFile(L"setup.exe");
    if (GetFileAttributesW(setup.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "setup.exe is not built";
    const std::wstring package = BuildPackage(false);
    ProcessResult install = RunProcess(setup, L"/i \"" + package + L"\" /qn /no_ini MYPROP=\"two words\"", 120000);
    ASSERT_TRUE(install.started);
    EXPECT_FALSE(install.timedOut);
    EXPECT_EQ(0u, install.exitCode);
    EXPECT_EQ(L"two words", ReadTestValue(L"MyProp"));

    ProcessResult remove = RunProcess(setup, std::wstring(L"/x ") + kProductCode + L" /qn", 120000);
    EXPECT_EQ(0u, remove.exitCode);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
}
