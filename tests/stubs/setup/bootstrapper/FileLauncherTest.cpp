/*
 * Runs the launcher and the restart code against fakes, so that the tests show no message box and
 * restart nothing. A FileLauncherSeamsGuard clears g_fx, points the launcher's seams at the fakes
 * and puts the old seams back when it ends. The fakes take their answers from g_fx and record
 * their calls there, so a test makes the guard, sets the answers, launches and then reads g_fx.
 * Reports and Decider play the two interfaces handed to the launcher as pointers. One test brings
 * back the real shell call to start cmd.exe, and another reads a real log file.
 */
#include "stubs/setup/bootstrapper/FileLauncher.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/core/ResourceTexts.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "stubs/setup/bootstrapper/FormattedReferences.h"
#include "stubs/setup/bootstrapper/ILaunchReporter.h"
#include "stubs/setup/bootstrapper/IRebootDecider.h"
#include "stubs/setup/bootstrapper/RebootMachine.h"
#include "tests/support/ScratchFolder.h"

namespace {

// What the launcher's seams saw and what they answer.
struct Effects {
    bool localSystem = false;
    bool started = true;
    // Doubles as the error of a failed start: with started false the launcher is expected to give
    // this same number as its last launch error.
    DWORD exitCode = 0;
    int answer = IDYES;
    std::vector<std::wstring> shellStarts;  // file | parameters
    std::vector<std::wstring> directStarts;  // program | command line
    std::vector<DWORD> sleeps;
    int reboots = 0;
    int boxes = 0;
    std::wstring boxText;
};
// Global because the fakes are free functions without a context argument to carry it.
Effects g_fx;

bool FakeLocalSystem() { return g_fx.localSystem; }
bool FakeShell(const wchar_t* file, const wchar_t* parameters, DWORD* exitCode, bool, const wchar_t*) {
    g_fx.shellStarts.push_back(std::wstring(file) + L"|" + (parameters ? parameters : L""));
    *exitCode = g_fx.exitCode;
    return g_fx.started;
}
bool FakeRun(const wchar_t* program, const wchar_t* commandLine, DWORD* exitCode, DWORD creationFlags, bool) {
    EXPECT_EQ(0x20u, creationFlags);
    g_fx.directStarts.push_back(std::wstring(program) + L"|" + commandLine);
    *exitCode = g_fx.exitCode;
    return g_fx.started;
}
void WINAPI FakeSleep(DWORD ms) { g_fx.sleeps.push_back(ms); }
bool FakeReboot() {
    ++g_fx.reboots;
    return true;
}
int WINAPI FakeBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    ++g_fx.boxes;
    g_fx.boxText = text;
    return g_fx.answer;
}
HWND WINAPI NoWindow() { return nullptr; }

class FileLauncherSeamsGuard {
public:
    // The members are filled before this body runs, so saved_ holds the old seams by the time they
    // are overwritten. Answers set in g_fx before a guard is made are lost to its reset.
    FileLauncherSeamsGuard() : saved_(FileLauncher::GetSeams()), ui_(MakeUi()) {
        g_fx = Effects();
        FileLauncher::GetSeams() = {&FakeLocalSystem, &FakeShell, &FakeRun, &FakeSleep, &FakeReboot};
    }
    ~FileLauncherSeamsGuard() { FileLauncher::GetSeams() = saved_; }

private:
    // Starts from the real set and replaces two calls, so the other message seams stay real.
    static UserMessageSeams MakeUi() {
        UserMessageSeams ui = RealUserMessageSeams();
        ui.messageBox = &FakeBox;
        ui.getForegroundWindow = &NoWindow;
        return ui;
    }
    FileLauncher::Seams saved_;
    ScopedUserMessageSeams ui_;
};

struct Reports : ILaunchReporter {
    void OnLaunched(const char* name, DWORD exitCode) override {
        names.push_back(name);
        codes.push_back(exitCode);
    }
    std::vector<std::string> names;
    std::vector<DWORD> codes;
};

struct Decider : IRebootDecider {
    bool IsRebootNeeded(int rebootValue) override {
        asked.push_back(rebootValue);
        return says;
    }
    bool says = false;
    std::vector<int> asked;
};

// Each row is run twice on a fresh guard: once through Launch with neither reporter nor decider,
// then through LaunchWithReboot with both.
TEST(FileLauncherTest, ExitCodesDecideSuccessAndRestart) {
    struct Row {
        const char* label;
        bool started;
        DWORD code;
        int rebootMode;
        bool deciderSays;
        bool silent;
        int answer;
        bool launched;  // Launch's result
        int result;     // LaunchWithReboot's result
        int boxes;
        int reboots;
        bool requested;
        bool postponed;
        DWORD sleptMs;
    };
    // Exit codes 0, 3010 and 1641 count as a successful launch here. With 0 the reboot mode
    // decides: mode 1 wants a restart, mode 2 asks the decider. 3010 wants one even in mode 0, and
    // 1641 says that a restart is already under way, so there is neither a question nor a second
    // restart. A failure such as 1603 wins over mode 1. Answering no still gives kLaunchRebootDue,
    // with postponed set and no restart. A silent run that is due a restart skips the question.
    const Row rows[] = {
        {"success", true, 0, 0, false, false, IDYES, true, kLaunchSucceeded, 0, 0, false, false, 0},
        {"mode 1 silent", true, 0, 1, false, true, IDYES, true, kLaunchRebootDue, 0, 1, true, false, 0},
        {"mode 1 yes", true, 0, 1, false, false, IDYES, true, kLaunchRebootDue, 1, 1, true, false, 0},
        {"mode 1 no", true, 0, 1, false, false, IDNO, true, kLaunchRebootDue, 1, 0, true, true, 0},
        {"mode 2 decider no", true, 0, 2, false, true, IDYES, true, kLaunchSucceeded, 0, 0, false, false, 0},
        {"mode 2 decider yes", true, 0, 2, true, true, IDYES, true, kLaunchRebootDue, 0, 1, true, false, 0},
        {"3010 silent", true, 3010, 0, false, true, IDYES, true, kLaunchRebootDue, 0, 1, true, false, 2000},
        {"3010 no", true, 3010, 0, false, false, IDNO, true, kLaunchRebootDue, 1, 0, true, true, 2000},
        {"1641 already restarting", true, 1641, 0, false, false, IDYES, true, kLaunchRebootDue, 0, 0, true, false, 0},
        {"1603 failure", true, 1603, 1, false, true, IDYES, false, kLaunchFailed, 0, 0, false, false, 0},
        {"1223 cancelled", true, 1223, 1, false, true, IDYES, false, kLaunchFailed, 0, 0, false, false, 0},
        {"not started", false, ERROR_FILE_NOT_FOUND, 1, false, true, IDYES, false, kLaunchFailed, 0, 0, false, false,
         0},
        {"NTSTATUS", true, 0xC0000005, 1, false, true, IDYES, false, kLaunchFailed, 0, 0, false, false, 2000},
        {"HRESULT", true, 0x80070005, 1, false, true, IDYES, false, kLaunchFailed, 0, 0, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        {
            FileLauncherSeamsGuard guard;
            g_fx.started = row.started;
            g_fx.exitCode = row.code;
            FileLauncher launcher;
            launcher.Add(L"C:\\p\\setup.exe", L"", L"", row.rebootMode, false, 0, L"P");
            EXPECT_EQ(row.launched, launcher.Launch(0));
        }
        FileLauncherSeamsGuard guard;
        g_fx.started = row.started;
        g_fx.exitCode = row.code;
        g_fx.answer = row.answer;
        Reports reports;
        Decider decider;
        decider.says = row.deciderSays;
        FileLauncher launcher(&reports, &decider);
        // The 7 is the reboot value that the decider must be asked about in mode 2.
        launcher.Add(L"C:\\p\\setup.exe", L"/q", L"C:\\work", row.rebootMode, true, 7, L"Prereq A");
        EXPECT_EQ(row.result, launcher.LaunchWithReboot(0, row.silent));
        EXPECT_EQ(row.boxes, g_fx.boxes);
        EXPECT_EQ(row.reboots, g_fx.reboots);
        EXPECT_EQ(row.requested, launcher.IsRebootRequested());
        EXPECT_EQ(row.postponed, launcher.IsRebootPostponed());
        // Turns the row's number into the expected list: 2000 becomes one sleep of 2000, and 0
        // becomes an empty list, meaning no sleep call at all.
        EXPECT_EQ(row.sleptMs ? std::vector<DWORD>{row.sleptMs} : std::vector<DWORD>{}, g_fx.sleeps);
        EXPECT_EQ(row.code, launcher.GetRecords()[0].exitCode);
        // A program that started but failed leaves the launch error at 0: for 1603 the record
        // holds 1603 and this returns 0. Where the start itself fails, both hold the same code.
        EXPECT_EQ(row.started ? 0u : row.code, launcher.GetLastLaunchError());
        EXPECT_EQ(std::vector<std::string>{"Prereq A"}, reports.names);
        EXPECT_EQ(std::vector<DWORD>{row.code}, reports.codes);
        if (row.rebootMode == 2 && row.code == 0) {
            EXPECT_EQ(std::vector<int>{7}, decider.asked);
        }
        if (row.boxes) {
            EXPECT_EQ(0u, g_fx.boxText.find(L"You must reboot your computer")) << "the question text";
        }
    }

    FileLauncherSeamsGuard guard;
    FileLauncher empty;
    // With no records, indexes 0 and 3 both give a failed launch, and the shell is not tried.
    EXPECT_FALSE(empty.Launch(0));
    EXPECT_EQ(kLaunchFailed, empty.LaunchWithReboot(3, true));
    EXPECT_TRUE(g_fx.shellStarts.empty());
}

TEST(FileLauncherTest, LocalSystemStartsDirectlyOthersThroughTheShell) {
    FileLauncherSeamsGuard guard;
    FileLauncher launcher;
    launcher.Add(L"C:\\p\\Tool.MSI", L"A=1", L"", 0, false, 0, L"T");
    ASSERT_TRUE(launcher.Launch(0));
    EXPECT_EQ(std::vector<std::wstring>{L"C:\\p\\Tool.MSI|A=1"}, g_fx.shellStarts);
    EXPECT_TRUE(g_fx.directStarts.empty());

    // The same launcher and record now take the other way, which shows that the choice is made on
    // each launch and not when the record is added.
    g_fx.localSystem = true;
    ASSERT_TRUE(launcher.Launch(0));
    RcString msiexec = ResolveFormatted(L"[SystemFolder]msiexec.exe", false);
    ASSERT_EQ(1u, g_fx.directStarts.size());
    // A direct start has no file association to go by, so msiexec.exe becomes the program and the
    // .msi file follows /i. The program also opens the command line itself, in quotes.
    EXPECT_EQ(std::wstring(msiexec.GetString()) + L"|\"" + msiexec.GetString() + L"\" /i \"C:\\p\\Tool.MSI\" A=1",
              g_fx.directStarts[0]);
}

TEST(FileLauncherTest, DirectCommandLines) {
    RcString msiexec = ResolveFormatted(L"[SystemFolder]msiexec.exe", false);
    struct Row {
        const wchar_t* path;
        const wchar_t* arguments;
        bool msi;
        const wchar_t* tail;  // after the program part
    };
    // The .msi ending is matched without regard to case; C:\p\msi has no such ending and is
    // started itself. For msiexec the long-path prefix is taken off: \\?\C:\p\a.Msi becomes
    // C:\p\a.Msi, and \\?\UNC\srv\s\a.msi becomes \\srv\s\a.msi. Arguments are set off by a single
    // blank, so "/x y" gets one and " /x" keeps its own; without arguments nothing trails.
    const Row rows[] = {
        {L"C:\\p\\a.msi", L"", true, L" /i \"C:\\p\\a.msi\""},
        {L"\\\\?\\C:\\p\\a.Msi", L"/qn", true, L" /i \"C:\\p\\a.Msi\" /qn"},
        {L"\\\\?\\UNC\\srv\\s\\a.msi", L"", true, L" /i \"\\\\srv\\s\\a.msi\""},
        {L"C:\\p q\\s.exe", L"/x y", false, L" /x y"},
        {L"C:\\p q\\s.exe", L" /x", false, L" /x"},
        {L"C:\\p q\\s.exe", L"", false, L""},
        {L"C:\\p\\msi", L"", false, L""},
    };
    for (const Row& row : rows) {
        // Comes back without quotes, while the command line holds it in quotes, which keeps a path
        // with blanks such as C:\p q\s.exe in one piece.
        RcString program;
        RcString line = FileLauncher::MakeDirectCommandLine(row.path, row.arguments, &program);
        if (row.msi) {
            EXPECT_EQ(msiexec, program) << row.path;
            EXPECT_EQ(RcString(L"\"") + msiexec + L"\"" + row.tail, line) << row.path;
        } else {
            EXPECT_EQ(RcString(row.path), program) << row.path;
            EXPECT_EQ(RcString(L"\"") + row.path + L"\"" + row.tail, line) << row.path;
        }
    }
}

TEST(FileLauncherTest, RealProgramExitingWithRestartCode) {
    FileLauncherSeamsGuard guard;
    // Only the shell call becomes real. Sleep and restart stay fake, so the 3010 below leads to a
    // counted restart and not to a real one.
    FileLauncher::GetSeams().shellExecuteAndWait = FileLauncher::RealSeams().shellExecuteAndWait;
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    FileLauncher launcher;
    launcher.Add(RcString(system) + L"\\cmd.exe", L"/c exit 3010", L"", 0, false, 0, L"cmd");
    EXPECT_EQ(kLaunchRebootDue, launcher.LaunchWithReboot(0, true));
    EXPECT_EQ(3010u, launcher.GetRecords()[0].exitCode);
    EXPECT_EQ(1, g_fx.reboots);

    launcher.Add(RcString(system) + L"\\no-such-program.exe", L"", L"", 0, false, 0, L"none");
    EXPECT_EQ(kLaunchFailed, launcher.LaunchWithReboot(1, true));
    EXPECT_NE(0u, launcher.GetLastLaunchError());
}

// The log file as text, without its byte-order mark.
std::wstring ReadLog(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    // The log is read as UTF-16, so two bytes make one character and the mark is a single
    // character, dropped below.
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    return text.empty() ? text : text.substr(1);
}

TEST(FileLauncherTest, LogsEachLaunchAndReportsResourceNames) {
    FileLauncherSeamsGuard guard;
    ScratchFolder scratch;
    std::wstring logPath = scratch.File(L"launch.log");
    SetupLog& log = SetupLog::Instance();
    // The log object is shared by the whole process, so its path is kept here and put back once
    // the test has closed its own file.
    RcString savedPath = log.GetPath();
    log.Close();
    log.SetPath(logPath.c_str());
    SetLoggingOn(true);

    Reports reports;
    FileLauncher launcher(&reports);
    launcher.Add(L"C:\\p\\setup.exe", L"", L"", 0, false, 0, L"204");
    g_fx.exitCode = 3010;
    launcher.LaunchWithReboot(0, true);
    g_fx.started = false;
    g_fx.exitCode = ERROR_FILE_NOT_FOUND;
    launcher.LaunchWithReboot(0, true);

    SetLoggingOn(false);
    log.Close();
    log.SetPath(savedPath);

    std::wstring text = ReadLog(logPath);
    const std::wstring lines[] = {
        L"-Launching file:C:\\p\\setup.exe\r\n",
        L"-Return code of launched file:3010\r\n",
        L"-Rebooting machine...\r\n",
        L"-Launching file:C:\\p\\setup.exe\r\n",
        L"-Launch failed. Error:" + std::wstring(FormatSystemMessage(ERROR_FILE_NOT_FOUND).GetString()),
        L"-Return code of launched file:2\r\n",
    };
    size_t at = 0;
    for (const std::wstring& line : lines) {
        // Searching from the end of the last hit keeps the order: the second "-Launching file"
        // line cannot match the first one again. Other text may stand between the lines.
        size_t found = text.find(line, at);
        ASSERT_NE(std::wstring::npos, found) << "missing in order: " << testing::PrintToString(line);
        at = found + line.size();
    }
    // A name that is a string-resource number is reported as its text.
    ASSERT_EQ(2u, reports.names.size());
    EXPECT_EQ("Another instance of setup is already running.", reports.names[0]);
}

struct ShutdownCall {
    int calls = 0;
    UINT flags = 0;
    DWORD reason = 0;
};
ShutdownCall g_shutdown;
BOOL WINAPI FakeExitWindows(UINT flags, DWORD reason) {
    ++g_shutdown.calls;
    g_shutdown.flags = flags;
    g_shutdown.reason = reason;
    return TRUE;
}

TEST(RebootMachineTest, RestartsWithForceAndThePlannedInstallationReason) {
    g_shutdown = ShutdownCall();
    ScopedRebootSeams seams({&FakeExitWindows});
    EXPECT_TRUE(RebootMachine());
    EXPECT_EQ(1, g_shutdown.calls);
    // An exact match, so no further flag may slip in. EWX_FORCE makes Windows end programs without
    // asking them first.
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT | EWX_FORCE), g_shutdown.flags);
    EXPECT_EQ(0x80040002u, g_shutdown.reason);
}

TEST(FileLauncherTest, NumberAppenders) {
    RcString text = L"n=";
    AppendDecimal(text, -42);
    AppendUnsigned(text, 4294967295u);
    // The -42 and the largest 32-bit unsigned number run together, since the appenders add no
    // separator. Read as signed, the second would have come out as -1.
    EXPECT_EQ(RcString(L"n=-424294967295"), text);
}

}  // namespace
