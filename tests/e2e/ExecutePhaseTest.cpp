// The real setup.exe installing a package whose UI sequence it walks itself:
#include "tests/support/WineCheck.h"
// the execute phase runs in a second setup.exe that reports over the pipe.
// Some tests play the UI process themselves with a pipe server of their own
// and record what the execute process says.
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

const wchar_t kRegistryKey[] = L"Software\\TwTests\\ExecutePhaseTest";
const wchar_t kProductCode[] = L"{9A4C1E30-5D2B-4C7E-8F11-2A3B4C5D6E81}";
constexpr uint32_t kActionStart = 0x08000000;
constexpr DWORD kRunLimitMs = 120000;

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// The log as text: Wine's msi.dll writes it in the ANSI code page.
std::string ReadLog(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    return text;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

class ExecutePhaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "setup.exe is not built";
        // Blanks in the package's folder must survive the child's command line.
        packageFolder_ = folder_.File(L"my packages");
        CreateDirectoryW(packageFolder_.c_str(), nullptr);
    }
    void TearDown() override {
        if (MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // A package that walks its UI sequence in the program (TW_LSTMSI) and
    // writes each named property into a registry value of the same name.
    std::wstring BuildPackage(const std::vector<std::wstring>& properties) {
        const std::wstring path = packageFolder_ + L"\\run.msi";
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        for (const std::wstring& name : properties)
            EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, name, L"[" + name + L"]"));
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    ProcessResult RunSetup(const std::wstring& args) {
        ProcessResult result = RunProcess(setup_, args, kRunLimitMs);
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    std::wstring setup_;
    ScratchFolder folder_;
    std::wstring packageFolder_;
};

// Values that the child's command line must carry unchanged.
struct ValueCase {
    const wchar_t* name;
    const wchar_t* commandLine;  // as written on setup.exe's command line
    const wchar_t* value;        // as the execute process must see it
};
const ValueCase kValueCases[] = {
    {L"BLANKS", L"BLANKS=\"two words\"", L"two words"},
    {L"QUOTES", L"QUOTES=\"say \"\"hi\"\" now\"", L"say \"hi\" now"},
    {L"FOLDER", L"FOLDER=\"C:\\a b\\\\\"", L"C:\\a b\\"},
    {L"PLAIN", L"PLAIN=x", L"x"},
};

TEST_F(ExecutePhaseTest, InstallsThroughTheSecondProcessInBothThreadModes) {
    std::vector<std::wstring> names = {L"CLIENTPROCESSID", L"CHAINERUIPROCESSID", L"SECONDSEQUENCE", L"ADDLOCAL"};
    std::wstring assignments;
    for (const ValueCase& c : kValueCases) {
        names.push_back(c.name);
        assignments += L" " + std::wstring(c.commandLine);
    }
    const std::wstring package = BuildPackage(names);
    for (const wchar_t* mode : {L"", L" /uithread"}) {
        SCOPED_TRACE(mode);
        const std::wstring log = folder_.File(L"install.log");
        DeleteFileW(log.c_str());
        const ProcessResult run = RunSetup(L"/i " + Quoted(package) + L" /l*v " + Quoted(log) + assignments + mode);
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));

        // The values the execute process saw: its own UI process's id, the
        // second sequence and the feature selection of the UI phase.
        const std::wstring client = ReadTestValue(L"CLIENTPROCESSID");
        EXPECT_NE(0ul, wcstoul(client.c_str(), nullptr, 10)) << client;
        EXPECT_EQ(client + L"Chainer", ReadTestValue(L"CHAINERUIPROCESSID"));
        EXPECT_EQ(L"1", ReadTestValue(L"SECONDSEQUENCE"));
        EXPECT_EQ(L"Main", ReadTestValue(L"ADDLOCAL"));
        for (const ValueCase& c : kValueCases) EXPECT_EQ(c.value, ReadTestValue(c.name)) << c.name;

        // Windows Installer ends a verbose log with the session's properties;
        // Wine's msi.dll writes only the start and end records, so there the
        // registry values above are the only witness.
        const std::string text = ReadLog(log);
        EXPECT_FALSE(text.empty());
        if (!RunningUnderWine()) {
            EXPECT_NE(std::string::npos, text.find("CLIENTPROCESSID")) << "no log of the execute process";
            EXPECT_NE(std::string::npos, text.find("CHAINERUIPROCESSID"));
            EXPECT_NE(std::string::npos, text.find("SECONDSEQUENCE"));
            EXPECT_NE(std::string::npos, text.find("ADDLOCAL"));
        }

        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }
}

// Thirty long properties do not fit the first 1024 characters: the child is
// started with TW_MORE_CMD_LINE=1 and fetches the rest over the pipe.
TEST_F(ExecutePhaseTest, LongPropertiesArriveThroughMoreData) {
    std::vector<std::wstring> names = {L"TW_MORE_CMD_LINE"};
    std::wstring assignments;
    std::vector<std::wstring> values;
    for (int i = 1; i <= 30; ++i) {
        const std::wstring name = WFormat(L"LONGPROP%02d", i);
        const std::wstring value = WFormat(L"value %02d ", i) + std::wstring(50, static_cast<wchar_t>(L'a' + i % 26));
        names.push_back(name);
        values.push_back(value);
        assignments += L" " + name + L"=\"" + value + L"\"";
    }
    const std::wstring package = BuildPackage(names);
    const ProcessResult run = RunSetup(L"/i " + Quoted(package) + assignments);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(L"1", ReadTestValue(L"TW_MORE_CMD_LINE"));
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], ReadTestValue(names[i + 1])) << names[i + 1];
}

// Plays the UI process: the only instance of the execute-phase pipe, which
// records every message as it comes ("<" from the child, ">" our replies).
class RecordingServer {
public:
    // pipeId: the number in the pipe's name (0: this process's id).
    explicit RecordingServer(int actionStartAnswer, DWORD pipeId = 0) : actionStartAnswer_(actionStartAnswer) {
        const std::wstring name =
            WFormat(L"\\\\.\\pipe\\ToServer%lu", pipeId != 0 ? pipeId : GetCurrentProcessId());
        pipe_.Reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1024, 1024, 0,
                                     nullptr));
    }
    bool IsValid() const { return pipe_.IsValid(); }

    // Serves until the child's final "CLOSE" or a broken pipe.
    void Serve() {
        if (!ConnectNamedPipe(pipe_.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        std::wstring type;
        while (Read(type)) {
            if (type == L"CLOSE") break;  // the end: closing our end answers it
            Write(L"CLOSE");
            std::wstring text;
            if (!Read(text)) break;
            const uint32_t value = static_cast<uint32_t>(wcstoul(type.c_str(), nullptr, 10));
            if ((value & 0xFF000000u) == 0x0D000000u) {
                Write(L"CLOSE");
            } else {
                const bool start = (value & 0xFF000000u) == kActionStart;
                Write(WFormat(L"%d", start ? actionStartAnswer_ : 1));
            }
        }
        pipe_.Reset();
    }

    const std::vector<std::wstring>& Transcript() const { return transcript_; }

private:
    bool Read(std::wstring& text) {
        text.clear();
        wchar_t buffer[513];
        for (;;) {
            DWORD bytes = 0;
            const BOOL ok = ReadFile(pipe_.Get(), buffer, 1024, &bytes, nullptr);
            if (!ok && GetLastError() != ERROR_MORE_DATA) return false;
            text.append(buffer, bytes / sizeof(wchar_t));
            if (ok) break;
        }
        // The terminate exchange pads its numbers with NULs.
        text = text.substr(0, wcslen(text.c_str()));
        transcript_.push_back(L"<" + text);
        return true;
    }
    void Write(const std::wstring& text) {
        DWORD written = 0;
        WriteFile(pipe_.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
        transcript_.push_back(L">" + text);
    }

    ScopedHandle pipe_;
    int actionStartAnswer_;
    std::vector<std::wstring> transcript_;
};

struct ExchangeCase {
    const char* label;
    int actionStartAnswer;
    const wchar_t* finalResult;
    bool installed;
};

TEST_F(ExecutePhaseTest, ExecuteProcessSpeaksTheWireProtocolToItsUiProcess) {
    const std::wstring package = BuildPackage({L"CLIENTPROCESSID"});
    const ExchangeCase cases[] = {
        {"answered", 1, L"0", true},
        {"cancelled at the first action", IDCANCEL, L"1602", false},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingServer server(c.actionStartAnswer);
        ASSERT_TRUE(server.IsValid());
        std::thread serving([&server] { server.Serve(); });
        const ProcessResult run =
            RunSetup(L"/i " + Quoted(package) + WFormat(L" CLIENTPROCESSID=%lu", GetCurrentProcessId()));
        serving.join();
        // Wine's msi.dll does not stop at an action start answered with
        // Cancel (it ignores the external UI's answer there): on Wine the
        // install goes through and only the answer on the wire is checked.
        const bool cancelIgnored = c.actionStartAnswer == IDCANCEL && RunningUnderWine();
        const wchar_t* finalResult = cancelIgnored ? L"0" : c.finalResult;
        EXPECT_EQ(static_cast<DWORD>(wcstoul(finalResult, nullptr, 10)), run.exitCode);
        EXPECT_EQ(c.installed || cancelIgnored, MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN);

        // Pairs of type and text, each acknowledged and answered; never the
        // initialize or terminate messages of the installer itself; at the
        // end the terminate exchange with the result, and "CLOSE".
        const std::vector<std::wstring>& t = server.Transcript();
        ASSERT_GE(t.size(), 7u);
        size_t i = 0;
        int actionStarts = 0;
        for (; i + 4 <= t.size() && t[i] != L"<218103808"; i += 4) {
            const uint32_t type = static_cast<uint32_t>(wcstoul(t[i].c_str() + 1, nullptr, 10));
            EXPECT_EQ(L'<', t[i][0]);
            EXPECT_NE(0x0C000000u, type & 0xFF000000u) << "INITIALIZE forwarded";
            EXPECT_EQ(L">CLOSE", t[i + 1]);
            EXPECT_EQ(L'<', t[i + 2][0]);
            EXPECT_EQ(L'>', t[i + 3][0]);
            if ((type & 0xFF000000u) == kActionStart) {
                ++actionStarts;
                EXPECT_EQ(WFormat(L">%d", c.actionStartAnswer), t[i + 3]);
            }
        }
        EXPECT_GT(actionStarts, 0);
        const std::vector<std::wstring> end(t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
        const std::vector<std::wstring> expectedEnd = {L"<218103808", L">CLOSE", std::wstring(L"<") + finalResult,
                                                       L">CLOSE", L"<CLOSE"};
        EXPECT_EQ(expectedEnd, end);

        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    }
}

// An execute process whose UI process is not the pipe's server refuses to
// talk to it and installs nothing.
TEST_F(ExecutePhaseTest, ExecuteProcessRefusesAServerThatIsNotItsUiProcess) {
    const std::wstring package = BuildPackage({L"CLIENTPROCESSID"});
    // The pipe of a claimed UI process that is not this process.
    const DWORD otherId = GetCurrentProcessId() + 4;
    RecordingServer squatter(1, otherId);
    ASSERT_TRUE(squatter.IsValid());
    std::thread serving([&squatter] { squatter.Serve(); });
    const ProcessResult run = RunSetup(L"/i " + Quoted(package) + WFormat(L" CLIENTPROCESSID=%lu", otherId));
    // Nobody connects: end the server's wait with a client of our own.
    ScopedHandle unblock(CreateFileW(WFormat(L"\\\\.\\pipe\\ToServer%lu", otherId).c_str(),
                                     GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    unblock.Reset();
    serving.join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), run.exitCode);
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
}

}  // namespace
