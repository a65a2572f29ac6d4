// The real setup.exe: mode choice and the stored command line.
#include "platform/core/Holders.h"
#include "tests/support/DialogCloser.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

namespace {

// A quiet external-UI run of a package that does not exist ends without a
// window, with 1619 as exit code (our own answer: Wine's MsiOpenPackageW gives
// ERROR_FILE_NOT_FOUND where Windows gives 1619).
const DWORD kMissingPackageResult = ERROR_INSTALL_PACKAGE_OPEN_FAILED;

std::wstring UniqueKey() {
    return L"Software\\TwTest\\e2e_cmdloc_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(GetTickCount());
}

}  // namespace

TEST(Entry, PlaceholderPackageRunsSetupMode) {
    // The setup run of the bare executable finds no payload and says so in
    // a box (the external-UI mode would answer 1619 for a missing package).
    DialogCloser box(L"Failed to read from file");
    ProcessResult r = RunProcess(BuildFile(L"setup.exe"), L"/i // /qn");
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1u, r.exitCode);
}

TEST(Entry, PackagePathRunsExternalUiModeWithFullExitCode) {
    ProcessResult r = RunProcess(BuildFile(L"setup.exe"), L"/i C:\\nowhere\\p.msi /qn /no_ini");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(kMissingPackageResult, r.exitCode);
}

TEST(Entry, StoredCommandLineIsReadUsedAndDeleted) {
    const std::wstring key = UniqueKey();
    {
        ScopedRegKey k;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, k.Receive(), nullptr));
        const wchar_t value[] = L"/i C:\\nowhere\\p.msi /qn /no_ini";
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(k.Get(), L"Cmd", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value)));
    }
    ProcessResult r = RunProcess(BuildFile(L"setup.exe"), L"/cmdloc \"HKCU\\" + key + L"\\Cmd\"");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(kMissingPackageResult, r.exitCode);  // the stored text chose the external-UI mode
    ScopedRegKey k;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, k.Receive()));
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST(Entry, QuietBadCommandLineEndsWithoutWindow) {
    // A box would keep the process alive until the time-out.
    ProcessResult r = RunProcess(BuildFile(L"setup.exe"), L"/qn /i C:\\nowhere\\p.msi /zzz /no_ini", 30000);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0xE0000001u, r.exitCode);
}
