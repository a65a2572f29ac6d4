/*
 * Checks how a run is passed on to msiexec.exe: the command line built for it, the settings that
 * lead to it, the exit code taken back and the size written to the registry afterwards.
 * LaunchRecorder puts fakes in place of process creation and exit code reading, so it must exist
 * before HandOverToMsiexec is called. Its state is static and reset by the constructor, which lets
 * tests and table rows follow each other. The registry test redirects HKEY_LOCAL_MACHINE to a
 * scratch key.
 */
#include "stubs/setup/eventsystem/MsiexecLaunch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/core/PathUtil.h"
#include "platform/core/RegistryKey.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/MsiRepairInstaller.h"
#include "tests/support/ScratchRegistryKey.h"

namespace {

const wchar_t kGuid[] = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// Records every start instead of starting msiexec.exe.
struct LaunchRecorder {
    struct Start {
        std::wstring application;
        std::wstring commandLine;
    };
    // These three function statics carry the data between a test and the fakes, whose Windows
    // signatures have no room for a context pointer.
    static std::vector<Start>& Starts() {
        static std::vector<Start> starts;
        return starts;
    }
    static DWORD& ExitCode() {
        static DWORD code = 0;
        return code;
    }
    static bool& Fails() {
        static bool fails = false;
        return fails;
    }
    static BOOL WINAPI CreateProcessFake(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                                         LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                         LPPROCESS_INFORMATION info) {
        // Recorded before the failure is decided, so a failed attempt counts as a start too.
        Starts().push_back({application ? application : L"", commandLine ? commandLine : L""});
        if (Fails()) {
            // The caller learns the reason through GetLastError, so the fake has to set it as the
            // real call would.
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // A signalled event stands in for the ended process.
        info->hProcess = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        info->hThread = nullptr;
        return TRUE;
    }
    // Ignores the handle, which belongs to an event; the real GetExitCodeProcess would fail on it.
    static BOOL WINAPI GetExitCodeFake(HANDLE, LPDWORD code) {
        *code = ExitCode();
        return TRUE;
    }
    // Starts with an empty list; exitCode is what the pretended process returns, and fails makes
    // the start itself go wrong.
    explicit LaunchRecorder(DWORD exitCode = 0, bool fails = false)
        : seams_(MsiexecLaunchSeams{&CreateProcessFake, &GetExitCodeFake}) {
        Starts().clear();
        ExitCode() = exitCode;
        Fails() = fails;
    }
    ScopedMsiexecLaunchSeams seams_;
};

// The common beginning of the expected command lines: the long form of the path in quotes and one
// space, so expected texts start directly with the first argument.
std::wstring QuotedMsiexec() { return L"\"" + PathUtil::AddLongPathPrefix(GetMsiexecPath()) + L"\" "; }

}  // namespace

TEST(MsiexecHandOverTest, CommandLine) {
    struct Case {
        std::deque<std::wstring> arguments;
        std::vector<std::wstring> forwarded;
        const wchar_t* expected;
    };
    // An argument is followed by a space, which is why expected texts without forwarded properties
    // end in one; forwarded properties come last, unchanged and without a trailing space. Text
    // containing spaces is quoted, for a property the value alone. Inner quotes are doubled: Q=say
    // "hi" becomes Q="say ""hi""".
    const Case cases[] = {
        {{L"/i", L"C:\\my pkg\\a.msi", L"/qn", L"MYPROP=two words"}, {},
         L"/i \"C:\\my pkg\\a.msi\" /qn MYPROP=\"two words\" "},
        // The program's own switches never reach msiexec.exe.
        {{L"/i", L"a.msi", L"/no_ini", L"/qb", L"/UITHREAD", L"/uithread"}, {}, L"/i a.msi /qb "},
        // An empty value and inner quotes keep their meaning.
        {{L"/x", kGuid, L"EMPTY=", L"Q=say \"hi\""}, {},
         L"/x {01234567-89AB-CDEF-0123-456789ABCDEF} EMPTY=\"\" Q=\"say \"\"hi\"\"\" "},
        // Properties that differ from the package's defaults follow.
        {{L"/i", L"a.msi"}, {L"INSTALLDIR=\"C:\\a b\"", L"X=\"1\""}, L"/i a.msi INSTALLDIR=\"C:\\a b\" X=\"1\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuotedMsiexec() + c.expected, BuildMsiexecCommandLine(c.arguments, c.forwarded));
    // The comparisons above use GetMsiexecPath on both sides and would accept a wrong path; this
    // checks the file name itself.
    EXPECT_NE(std::wstring::npos, GetMsiexecPath().find(L"\\msiexec.exe"));
}

TEST(MsiexecHandOverTest, WhichRunsAreHandedOver) {
    struct Case {
        int32_t uiLevel;
        bool instance;
        const wchar_t* clientProcessId;
        const wchar_t* setupProductCodes;
        bool terminating;
        bool force;
        bool handedOver;
        bool setupReducedUi;
        const char* what;
    };
    // Force decides for the quiet run and for the single instance, which stay without it. A client
    // process id or termination hands over without force. Full and reduced UI stay even when
    // forced, and so does a basic run with setup product codes, which sets setupReducedUi instead.
    const Case cases[] = {
        {5, false, L"", L"", false, true, false, false, "full UI stays, even forced"},
        {4, false, L"", L"", false, true, false, false, "reduced UI stays"},
        {0x85, false, L"", L"", false, false, false, false, "full UI with end dialog stays"},
        {2, false, L"", L"", false, false, false, false, "quiet UI process keeps the run unless forced"},
        {2, false, L"", L"", false, true, true, false, "quiet, forced"},
        {3, false, L"42", L"", false, false, true, false, "basic execute process"},
        {3, false, L"", L"{P}", false, true, false, true, "basic run driven by the setup"},
        {5, true, L"", L"", false, false, false, false, "one instance, not forced"},
        {5, true, L"", L"", false, true, true, false, "one instance, forced"},
        {5, false, L"", L"", true, false, true, false, "terminating"},
    };
    for (const Case& c : cases) {
        // A code other than 0, so that an exit code never fetched from the process cannot pass for
        // the right one.
        LaunchRecorder launches(1603);
        // "/uithread" is there to be dropped: the recorded command line must be just "/i a.msi ".
        std::deque<std::wstring> args = {L"/i", L"a.msi", L"/uithread"};
        SessionSettings settings;
        settings.arguments = &args;
        settings.uiLevel = c.uiLevel;
        settings.instance = c.instance;
        settings.setupProductCodes = c.setupProductCodes;
        // Leaves the property unset for rows without an id instead of setting it to an empty text.
        if (*c.clientProcessId)
            settings.SetProperty(L"CLIENTPROCESSID", c.clientProcessId);
        std::wstring folder;
        MsiRepairInstaller installer(&settings, &folder);
        EXPECT_EQ(c.handedOver, installer.HandOverToMsiexec(c.terminating, c.force)) << c.what;
        EXPECT_EQ(c.handedOver, installer.WasHandedToMsiexec()) << c.what;
        EXPECT_EQ(c.setupReducedUi, settings.setupReducedUi) << c.what;
        // An ASSERT, because the lines below read the first recorded start.
        ASSERT_EQ(c.handedOver ? 1u : 0u, LaunchRecorder::Starts().size()) << c.what;
        if (!c.handedOver)
            continue;
        EXPECT_EQ(1603, installer.GetExitCode()) << c.what;
        EXPECT_EQ(PathUtil::AddLongPathPrefix(GetMsiexecPath()), LaunchRecorder::Starts()[0].application);
        // No session is open: only the command line's own arguments travel.
        EXPECT_EQ(QuotedMsiexec() + L"/i a.msi ", LaunchRecorder::Starts()[0].commandLine) << c.what;
        // Once handed over, never started a second time.
        EXPECT_TRUE(installer.HandOverToMsiexec(false, false));
        EXPECT_EQ(1u, LaunchRecorder::Starts().size()) << c.what;
    }
}

TEST(MsiexecHandOverTest, StartFailureGivesTheWindowsError) {
    // The exit code is set to 0, so a failed start that went unnoticed would show up as success.
    LaunchRecorder launches(0, true);
    std::deque<std::wstring> args = {L"/i", L"a.msi", L"/qn"};
    SessionSettings settings;
    settings.arguments = &args;
    settings.uiLevel = 2;
    std::wstring folder;
    MsiRepairInstaller installer(&settings, &folder);
    // True means that the run was handed over, not that it succeeded; the error of the failed
    // start becomes the exit code.
    EXPECT_TRUE(installer.HandOverToMsiexec(false, true));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, installer.GetExitCode());
}

TEST(MsiexecHandOverTest, FastOemWritesTheEstimatedSize) {
    struct Case {
        const wchar_t* fastOem;
        DWORD exitCode;
        bool keyExists;
        const wchar_t* size;
        bool written;
    };
    // A value is written for exit codes 0 and 3010, the latter meaning success with a restart
    // pending. FASTOEM must be set, the size must be a plain number ("12kb" is refused) and the
    // product's uninstall key must be there already.
    const Case cases[] = {
        {L"1", 0, true, L"2048", true},
        {L"1", 3010, true, L"2048", true},
        {L"1", 1603, true, L"2048", false},
        {L"", 0, true, L"2048", false},
        {L"1", 0, true, L"", false},
        {L"1", 0, true, L"12kb", false},
        // A product msiexec.exe did not register gets no key.
        {L"1", 0, false, L"2048", false},
    };
    const std::wstring uninstall = std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kGuid;
    for (const Case& c : cases) {
        // Made afresh for each row, so a value written by one cannot satisfy the next. It is
        // declared before the override that uses its handle, so the override is destroyed first.
        ScratchRegistryKey scratch;
        if (c.keyExists)
            scratch.CreateSubkey(uninstall);
        PredefinedKeyOverride machine(HKEY_LOCAL_MACHINE, scratch.Get());
        SessionSettings settings;
        settings.SetProperty(L"FASTOEM", c.fastOem);
        settings.SetProperty(L"TWPRODUCTCODE", kGuid);
        settings.SetProperty(L"ARPSIZE", c.size);
        EXPECT_EQ(c.written, WriteFastOemEstimatedSize(settings, c.exitCode)) << c.exitCode << " " << c.size;
        // The key must exist exactly when the row created it: the function may add a value but
        // never the key.
        EXPECT_EQ(c.keyExists, scratch.Exists(uninstall));
        if (c.written) {
            DWORD value = 0;
            DWORD size = sizeof(value);
            // Reads through the scratch key and accepts a REG_DWORD only, so the text "2048" must
            // have been stored as a number.
            ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(scratch.Get(), uninstall.c_str(), L"EstimatedSize",
                                                  RRF_RT_REG_DWORD, nullptr, &value, &size));
            EXPECT_EQ(2048u, value);
        }
    }
}
