// The real setup.exe in situations around an installation: another copy
// running, a German system, the package already installed, a damaged or
// signed file, a resume entry left by an earlier run.
#include "platform/core/Holders.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/e2e/SetupRunSupport.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <tlhelp32.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace setuprun;

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// True while a process of that file name runs.
bool IsRunning(const std::wstring& fileName) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, fileName.c_str()) == 0) return true;
    }
    return false;
}

// Runs the setup in a new Wine process whose Unix side has a German locale and
// returns its log once it has ended. Wine takes a process's languages from its
// Unix environment and hands a Windows child the parent's (WINEUSERLOCALE), so
// the variables are set outside Windows, through env(1); Wine gives no handle
// to wait on for a Unix program: the end is seen in the log and the process
// list.
std::wstring RunSetupInGerman(const std::wstring& exe, const std::wstring& args, const std::wstring& log) {
    std::wstring commandLine =
        L"env -u WINEUSERLOCALE LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 wine \"" + exe + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessW(L"Z:\\usr\\bin\\env", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return std::wstring();
    ScopedHandle process(pi.hProcess);
    ScopedHandle thread(pi.hThread);
    const std::wstring name = exe.substr(exe.rfind(L'\\') + 1);
    const bool ended = WaitFor(
        [&] { return ReadLog(log).find(L"Code returned to Windows by setup:") != std::wstring::npos; }, 180000);
    EXPECT_TRUE(ended) << "no end in the log";
    EXPECT_TRUE(WaitFor([&] { return !IsRunning(name); }, 30000)) << "the setup did not end";
    return ReadLog(log);
}

// The Run-key value name the setup uses for a path: its last 79 characters.
std::wstring RunValueName(const std::wstring& path) {
    return path.size() > 79 ? path.substr(path.size() - 79) : path;
}

bool ReadRunValue(const std::wstring& name, std::wstring& data) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return false;
    data = buffer;
    return true;
}

bool WriteRunValue(const std::wstring& name, const std::wstring& data) {
    ScopedRegKey run;
    return RegCreateKeyW(HKEY_CURRENT_USER, kRunKey, run.Receive()) == ERROR_SUCCESS &&
           RegSetValueExW(run.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void DeleteRunValue(const std::wstring& name) {
    ScopedRegKey run;
    if (RegOpenKeyW(HKEY_CURRENT_USER, kRunKey, run.Receive()) == ERROR_SUCCESS)
        RegDeleteValueW(run.Get(), name.c_str());
}

}  // namespace

TEST(SetupScenarios, GuardStopsOnlyASecondCopyOfTheSamePayloadWithoutAUiSwitch) {
    const std::wstring id = L"C5A30000000000000000000000000002";
    struct Case {
        bool samePayload;  // the copy that runs first has this payload
        const wchar_t* args;
        bool stops;
    } cases[] = {
        {true, L"", true},
        {true, L"/exefullui ", false},
        // Another setup's event: this one does not see it.
        {false, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(std::wstring(c.samePayload ? L"same payload " : L"other payload ") + c.args));
        RunScope scope(id);
        const std::wstring heldId = c.samePayload ? id : L"C5A3000000000000000000000000FFFF";
        ScopedHandle first(CreateEventW(nullptr, FALSE, FALSE, (L"Tarnwik_" + heldId).c_str()));
        ASSERT_TRUE(first);
        // What the first copy extracted is its own: the second leaves it.
        ASSERT_TRUE(CreateDirectoryW(scope.Folder().c_str(), nullptr));
        const std::wstring firstsFile = scope.Folder() + L"first.txt";
        ASSERT_TRUE(ScopedHandle(CreateFileW(firstsFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)));
        ScratchFolder scratch;
        const std::wstring log = scratch.File(L"second.log");

        const ProcessResult r =
            RunSetup(Fixture(L"scenario-msi-plain"), std::wstring(c.args) + L"/exelog \"" + log + L"\"");
        const std::wstring text = ReadLog(log);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_EQ(c.stops, text.find(L"Another instance of setup is already running.") != std::wstring::npos)
            << Printable(text);
        EXPECT_EQ(!c.stops, text.find(L"Maintenance mode:false") != std::wstring::npos) << Printable(text);
        EXPECT_EQ(!c.stops, IsInstalled());
        // The first copy is told, whether this one goes on or not.
        EXPECT_EQ(c.samePayload, WaitForSingleObject(first.Get(), 0) == WAIT_OBJECT_0);
        if (c.stops) {
            EXPECT_TRUE(PathExists(firstsFile));
        }
    }
}

TEST(SetupScenarios, GermanSystemGetsTheLanguageLibraryUnlessExelangNamesAnother) {
    // The 1.1.0 package over an installed 1.0.0 (Options "u") goes to
    // msiexec.exe as a child, whose logged command line shows the transform.
    if (!PathExists(L"Z:\\usr\\bin\\env")) GTEST_SKIP() << "sets the locale through Wine's Unix side";
    const std::wstring id = L"C5A40000000000000000000000000001";
    const std::wstring setup = Fixture(L"scenario-lang-minor");
    const std::wstring setupDir = setup.substr(0, setup.rfind(L'\\') + 1);
    struct Case {
        const wchar_t* args;
        std::vector<std::wstring> languageLines;
        const wchar_t* transform;
        const wchar_t* absent;
    } cases[] = {
        {L"",
         {L"Language used for UI:1031-", L"Available languages for UI:1033-", L";1031-",
          L"Suggested language for UI1031-"},
         L" TRANSFORMS=\":1031\"", nullptr},
        {L"/exelang 1033 ", {L"A valid language was received from commnad line. This is:1033"}, L"", nullptr},
        // No library for French: the option is ignored.
        {L"/exelang 1036 ", {L"Suggested language for UI1031-"}, L" TRANSFORMS=\":1031\"", L"A valid language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.args));
        RunScope scope(id);
        ASSERT_TRUE(InstallPackage(L"fixtures\\run\\product.msi"));
        ScratchFolder scratch;
        const std::wstring log = scratch.File(L"setup.log");

        const std::wstring text = RunSetupInGerman(setup, std::wstring(c.args) + L"/exelog \"" + log + L"\"", log);
        std::vector<std::wstring> lines = c.languageLines;
        lines.push_back(L"Launching msiexec.exe with command line: /fvomus  \"" + scope.Folder() +
                        L"product.msi\" /qn" + c.transform + L" TW_SETUPEXEPATH=\"" + setup + L"\" SETUPEXEDIR=\"" +
                        setupDir + L"\"");
        ExpectInOrder(text, lines);
        if (c.absent) {
            EXPECT_EQ(std::wstring::npos, text.find(c.absent)) << Printable(text);
        }
    }
}

TEST(SetupScenarios, InstalledPackageRunsInMaintenanceMode) {
    // The settings name the installed package's package code and upgrade code.
    const std::wstring id = L"C5A30000000000000000000000000001";
    RunScope scope(id);
    ASSERT_TRUE(InstallPackage(L"fixtures\\run\\stamped\\product.msi"));
    ScratchFolder scratch;
    const std::wstring log = scratch.File(L"setup.log");

    const ProcessResult r = RunSetup(Fixture(L"scenario-msi-installed"), L"/exelog \"" + log + L"\"");
    ExpectInOrder(ReadLog(log), {L"Maintenance mode:true", L"Code returned to Windows by setup:"});
    EXPECT_EQ(0u, r.exitCode);
}

TEST(SetupScenarios, IntegrityCheckCoversTheFileUpToItsFooter) {
    ScratchFolder scratch;
    WIN32_FILE_ATTRIBUTE_DATA image = {};
    ASSERT_TRUE(GetFileAttributesExW(BuildFile(L"setup.exe").c_str(), GetFileExInfoStandard, &image));
    struct Case {
        const wchar_t* change;
        bool corrupted;
    } cases[] = {
        {L"a byte of the package flipped", true},
        {L"a signature appended after the footer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.change));
        RunScope scope(L"scenario-md5");
        const std::wstring setup = scratch.File(L"setup.exe");
        ASSERT_TRUE(CopyFileW(Fixture(L"scenario-msi-md5").c_str(), setup.c_str(), FALSE));
        {
            ScopedHandle file(
                CreateFileW(setup.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file);
            DWORD done = 0;
            if (c.corrupted) {
                // Behind the executable image, inside the package data.
                LARGE_INTEGER at;
                at.QuadPart = static_cast<LONGLONG>(image.nFileSizeLow) + 3000;
                uint8_t byte = 0;
                ASSERT_TRUE(SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                            ReadFile(file.Get(), &byte, 1, &done, nullptr));
                byte ^= 0x5A;
                ASSERT_TRUE(SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                            WriteFile(file.Get(), &byte, 1, &done, nullptr));
            } else {
                const std::vector<uint8_t> signature(1536, 0xA5);
                LARGE_INTEGER end = {};
                ASSERT_TRUE(SetFilePointerEx(file.Get(), end, nullptr, FILE_END) &&
                            WriteFile(file.Get(), signature.data(), static_cast<DWORD>(signature.size()), &done,
                                      nullptr));
            }
        }
        const std::wstring log = scratch.File(L"setup.log");
        DeleteFileW(log.c_str());

        const ProcessResult r = RunSetup(setup, L"/exelog \"" + log + L"\"");
        const std::wstring text = ReadLog(log);
        EXPECT_EQ(c.corrupted ? 1u : 0u, r.exitCode);
        EXPECT_EQ(c.corrupted, text.find(L"This archive is corrupted.") != std::wstring::npos) << Printable(text);
        EXPECT_EQ(!c.corrupted, IsInstalled());
    }
}

TEST(SetupScenarios, ResumeEntryIsRemovedWhenTheInstallationStarts) {
    // An earlier run that installed prerequisites before a reboot left the
    // setup in the Run key; this run starts the installation and removes it.
    const std::wstring id = L"C5A30000000000000000000000000002";
    ScratchFolder scratch;
    const std::wstring fixture = Fixture(L"scenario-msi-plain");
    // A path longer than a value name may be: the name is its end.
    const std::wstring longPath =
        scratch.File(L"a-setup-whose-path-is-longer-than-the-seventy-nine-characters-of-a-name.exe");
    ASSERT_TRUE(CopyFileW(fixture.c_str(), longPath.c_str(), FALSE));
    for (const std::wstring& setup : {fixture, longPath}) {
        SCOPED_TRACE(Printable(setup));
        const std::wstring name = RunValueName(setup);
        RunScope scope(id);
        ASSERT_TRUE(WriteRunValue(name, L"\"" + setup + L"\" /forcecleanup"));

        const ProcessResult r = RunSetup(setup, L"");
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_TRUE(IsInstalled());
        std::wstring data;
        if (ReadRunValue(name, data)) {
            ADD_FAILURE() << "left in the Run key: " << Printable(data);
            DeleteRunValue(name);
        }
    }
}
