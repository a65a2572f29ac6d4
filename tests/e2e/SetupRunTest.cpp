// The real setup.exe run as a user double-clicks it (here quiet, with a log):
// payloads carry a small MSI (built with wixl), the setup extracts it,
// installs it and removes what it extracted.
#include "platform/core/Holders.h"
#include "tests/support/DialogCloser.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/e2e/SetupRunSupport.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace setuprun;

bool CopyTo(const std::wstring& from, const std::wstring& to) { return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0; }

}  // namespace

TEST(SetupRun, QuietRunInstallsThePackageAndCleansUpByKeepFiles) {
    struct Case {
        const wchar_t* fixture;
        const wchar_t* id;
        bool filesStay;
        const wchar_t* package;  // below the extraction folder
    } cases[] = {
        {L"run-msi-quiet", L"C5A00000000000000000000000000001", false, L"product.msi"},
        {L"run-msi-keep", L"C5A00000000000000000000000000002", true, L"product.msi"},
        // The package comes out of an inverted ZIP through decoder.dll.
        {L"run-archive-quiet", L"C5A10000000000000000000000000001", false, L"C1A9E10\\product.msi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.fixture));
        RunScope scope(c.id);
        ScratchFolder scratch;
        const std::wstring log = scratch.File(L"setup.log");
        const std::wstring msiLog = scratch.File(L"msi.log");

        // Passwords on the command line must reach neither log nor the
        // installation's EXE_CMD_LINE.
        const ProcessResult r =
            RunSetup(Fixture(c.fixture), L"/exelog \"" + log + L"\" /aespassword TOPSECRET1 /proxypassword TOPSECRET2" +
                                             L" /qn /l*v \"" + msiLog + L"\"");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_TRUE(IsInstalled());
        const std::string installerLog = ReadNarrow(msiLog);
        EXPECT_NE(std::string::npos, installerLog.find("EXE_CMD_LINE = /exelog")) << installerLog;
        EXPECT_EQ(std::string::npos, installerLog.find("TOPSECRET"));

        const std::wstring text = ReadLog(log);
        ExpectInOrder(text, {
                                L"Full command line:/exelog \"" + log + L"\" /aespassword *** /proxypassword ***",
                                L"Command line to pass to MSI:",
                                L"Language used for UI:",
                                L"Maintenance mode:false",
                                L"Code returned to Windows by setup:0",
                            });
        EXPECT_EQ(std::wstring::npos, text.find(L"TOPSECRET")) << Printable(text);
        EXPECT_EQ(c.filesStay, PathExists(scope.Folder() + c.package));
        if (!c.filesStay) {
            EXPECT_FALSE(PathExists(scope.Folder()));
        }
    }
}

TEST(SetupRun, PatchPayloadGoesToMsiexecWithTheBuiltCommandLine) {
    // No .msp can be built here: the payload's package is an MSI marked as a
    // patch, so msiexec.exe refuses it; what counts is the launch itself.
    const std::wstring id = L"C5A00000000000000000000000000003";
    RunScope scope(id);
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");

    const ProcessResult r = RunSetup(Fixture(L"run-msi-patch"), L"/exelog \"" + log + L"\"");
    const std::wstring text = ReadLog(log);
    ExpectInOrder(text, {
                            L"Launching msiexec.exe with command line: /p  \"" + scope.Folder() +
                                L"product.msi\" /qn\r\n",
                            L"Return code of msiexec.exe:" + std::to_wstring(r.exitCode) + L"\r\n",
                            L"Code returned to Windows by setup:" + std::to_wstring(static_cast<int>(r.exitCode)),
                        });
    EXPECT_NE(0u, r.exitCode);
    EXPECT_FALSE(IsInstalled());
}

TEST(SetupRun, SecondCopyOfTheSamePayloadStopsUnlessAUiSwitchIsGiven) {
    const std::wstring id = L"C5A00000000000000000000000000001";
    RunScope scope(id);
    // What the first copy holds while it runs.
    ScopedHandle first(CreateEventW(nullptr, FALSE, FALSE, (L"Tarnwik_" + id).c_str()));
    ASSERT_TRUE(first);

    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"second.log");
    ProcessResult r = RunSetup(Fixture(L"run-msi-quiet"), L"/exelog \"" + log + L"\"");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_NE(std::wstring::npos, ReadLog(log).find(L"Another instance of setup is already running."));
    // The first copy is told (its watcher flashes its window).
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.Get(), 0));
    EXPECT_FALSE(IsInstalled());
    EXPECT_FALSE(PathExists(scope.Folder()));

    // "/exenoui" is a UI switch: this copy goes on.
    r = RunSetup(Fixture(L"run-msi-quiet"), L"/exenoui /exelog \"" + log + L"\"");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_TRUE(IsInstalled());
}

TEST(SetupRun, UnreadablePayloadIsShownToTheUserUnlessTheUiIsOff) {
    // The UI is decided before the payload is read: without "/exenoui" the
    // failure is a box, with it only the log has it.
    struct Case {
        const wchar_t* args;
        int boxes;
    } cases[] = {{L"", 1}, {L"/exenoui", 0}};
    for (const Case& c : cases) {
        DialogCloser box(L"Failed to read from file");
        const ProcessResult r = RunSetup(BuildFile(L"setup.exe"), c.args);
        EXPECT_EQ(1u, r.exitCode) << Printable(c.args);
        EXPECT_EQ(c.boxes, box.Closed()) << Printable(c.args);
    }
}

TEST(SetupRun, SameVersionInstalledIsRemovedBeforeTheInstallation) {
    const std::wstring id = L"C5A00000000000000000000000000004";
    RunScope scope(id);
    ASSERT_TRUE(InstallPackage(L"fixtures\\run\\product.msi"));
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");

    // Options "U" and ProductVersion 1.0.0.
    const ProcessResult r = RunSetup(Fixture(L"run-msi-same"), L"/exelog \"" + log + L"\"");
    EXPECT_EQ(0u, r.exitCode);
    ExpectInOrder(ReadLog(log), {L"The installed product of the same version was removed (result 0).",
                                 L"Code returned to Windows by setup:0"});
    EXPECT_TRUE(IsInstalled());
}

TEST(SetupRun, LowerInstalledVersionGetsAMinorUpgradeThroughMsiexec) {
    const std::wstring id = L"C5A20000000000000000000000000001";
    RunScope scope(id);
    ASSERT_TRUE(InstallPackage(L"fixtures\\run\\product.msi"));
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");

    // Options "u": the payload's package is 1.1.0 of the installed product.
    // Wine's msiexec.exe answers 1605 to "/fvomus" with a package path (Windows
    // reinstalls from it); the launch and its logged result are what is checked.
    const ProcessResult r = RunSetup(Fixture(L"run-upgrade-minor"), L"/exelog \"" + log + L"\"");
    const std::wstring setupPath = Fixture(L"run-upgrade-minor");
    const std::wstring setupDir = setupPath.substr(0, setupPath.rfind(L'\\') + 1);
    ExpectInOrder(ReadLog(log),
                  {L"A minor upgrade will be applied to version:1.0.0",
                   L"Launching msiexec.exe with command line: /fvomus  \"" + scope.Folder() + L"product.msi\" /qn" +
                       L" TW_SETUPEXEPATH=\"" + setupPath + L"\" SETUPEXEDIR=\"" + setupDir + L"\"" +
                       L" EXE_CMD_LINE=\"/exelog \"\"" + log + L"\"\" /exenoupdates  /forcecleanup   \"\r\n",
                   L"Return code of msiexec.exe:" + std::to_wstring(r.exitCode) + L"\r\n"});
    EXPECT_TRUE(IsInstalled());
}

TEST(SetupRun, TemporaryCopyWorksOnTheOriginalsPayloadAndDeletesOnlyItself) {
    const std::wstring id = L"C5A00000000000000000000000000001";
    const std::wstring original = Fixture(L"run-msi-quiet");
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring tempCopy = std::wstring(temp) + L"run-msi-quiet.exe";
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");
    {
        // "/originalPath" naming the setup itself: it copies itself to the
        // temporary folder, starts the copy and ends at once with 0.
        RunScope scope(id);
        DeleteFileW(tempCopy.c_str());
        const ProcessResult r = RunSetup(original, L"/originalPath \"" + original + L"\" /exelog \"" + log + L"\"");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_NE(std::wstring::npos, ReadLog(log).find(L"Starting a temporary copy of the setup:\"" + tempCopy + L"\""));
        // The copy installs from the original's payload, then its file goes.
        EXPECT_TRUE(WaitFor([] { return IsInstalled(); }, 60000));
        EXPECT_TRUE(WaitFor([&] { return !PathExists(tempCopy); }, 60000)) << "the temporary copy stayed";
    }
    {
        // A copy anywhere else is not the one the setup made: it stays.
        RunScope scope(id);
        const std::wstring elsewhere = scratch.File(L"run-msi-quiet.exe");
        ASSERT_TRUE(CopyTo(original, elsewhere));
        const ProcessResult r = RunSetup(elsewhere, L"/originalPath \"" + original + L"\"");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_TRUE(IsInstalled());
        Sleep(3000);
        EXPECT_TRUE(PathExists(elsewhere));
    }
}

TEST(SetupRun, IntegrityCheckStopsACorruptedSetupWithOne) {
    RunScope scope(L"md5");
    ScratchFolder scratch;
    const std::wstring intact = Fixture(L"run-msi-md5");
    const std::wstring damaged = scratch.File(L"damaged.exe");
    ASSERT_TRUE(CopyTo(intact, damaged));
    {
        // One byte inside the package data, behind the executable image.
        WIN32_FILE_ATTRIBUTE_DATA image = {};
        ASSERT_TRUE(GetFileAttributesExW(BuildFile(L"setup.exe").c_str(), GetFileExInfoStandard, &image));
        ScopedHandle file(CreateFileW(damaged.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(image.nFileSizeLow) + 2000;
        uint8_t byte = 0;
        DWORD done = 0;
        ASSERT_TRUE(SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && ReadFile(file.Get(), &byte, 1, &done, nullptr));
        byte ^= 0xFF;
        ASSERT_TRUE(SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) && WriteFile(file.Get(), &byte, 1, &done, nullptr));
    }
    const std::wstring log = scratch.File(L"setup.log");
    ProcessResult r = RunSetup(damaged, L"/exelog \"" + log + L"\"");
    EXPECT_EQ(1u, r.exitCode);
    EXPECT_NE(std::wstring::npos, ReadLog(log).find(L"This archive is corrupted."));
    EXPECT_FALSE(IsInstalled());

    r = RunSetup(intact, L"");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_TRUE(IsInstalled());
}
