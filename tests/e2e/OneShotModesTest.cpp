// The real setup.exe with payloads appended by the payload writer: the
// one-shot modes of its command line.
#include "platform/core/Holders.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the bare fixture name, without folder or extension: "oneshot-groups-end" becomes
// fixtures\payload\oneshot-groups-end.exe, which BuildFile turns into the path to run.
std::wstring Fixture(const std::wstring& name) { return BuildFile(L"fixtures\\payload\\" + name + L".exe"); }

// What the payload writer stores for a "size" entry.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    // Without the i / 251 term the bytes would repeat every 256 positions, and a block written at
    // the wrong offset could go unnoticed. With it, byte 0 is 0 while byte 256 is (1792 + 1) &
    // 0xFF = 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

bool ReadAll(const std::wstring& path, Bytes& bytes) {
    // Sharing for writing lets the open succeed even while another process still holds the file
    // open for writing.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file counts as read, without a call to ReadFile. Otherwise a short read is a
    // failure, so true means that bytes holds the whole file.
    return bytes.empty() ||
           (ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

// The setup log as text (UTF-16LE after its mark); empty when missing.
std::wstring ReadLog(const std::wstring& path) {
    Bytes bytes;
    // A file too short for the mark gives the same empty string as a missing one, which also keeps
    // the subtraction below from wrapping.
    if (!ReadAll(path, bytes) || bytes.size() < 2) return std::wstring();
    // Skips the two bytes of the mark and turns bytes into characters: a 10-byte file gives (10 -
    // 2) / 2 = 4 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

struct ExpectedFile {
    const wchar_t* name;
    Bytes content;
};

// Compares the listed files byte for byte; further files in the folder are not looked at, which is
// what ExpectAbsent is for.
void ExpectFiles(const std::wstring& folder, const std::vector<ExpectedFile>& files) {
    for (const ExpectedFile& file : files) {
        Bytes actual;
        // A fatal assertion leaves just this function. The files after a missing one are skipped,
        // but the calling test goes on, including any cleanup at its end.
        ASSERT_TRUE(ReadAll(folder + L"\\" + file.name, actual)) << "missing: " << std::string(file.name, file.name + wcslen(file.name));
        // Comparing inside EXPECT_TRUE makes a failure print the file name instead of the bytes of
        // both vectors.
        EXPECT_TRUE(actual == file.content) << "content differs: "
                                             << std::string(file.name, file.name + wcslen(file.name));
    }
}

void ExpectAbsent(const std::wstring& folder, const std::vector<const wchar_t*>& names) {
    for (const wchar_t* name : names) {
        EXPECT_FALSE(PathExists(folder + L"\\" + name)) << std::string(name, name + wcslen(name));
    }
}

ProcessResult RunSetup(const std::wstring& exe, const std::wstring& args) {
    // A setup that hangs, for example behind an unexpected message box, shows up as timedOut. The
    // checks below are non-fatal because a function that returns a value cannot use ASSERT, so
    // callers get the result even after a failure.
    ProcessResult r = RunProcess(exe, args, 60000);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    return r;
}

const std::vector<ExpectedFile>& GroupFiles() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the larger patterns are not computed again for each variant.
    static const std::vector<ExpectedFile> files = {
        {L"g100.bin", Pattern(70000)},
        {L"sub\\g100.txt", Text("hundred")},
        {L"inv100.bin", Pattern(100)},
        {L"inv100k.bin", Pattern(100000)},
    };
    return files;
}

}  // namespace

// Every layout of the footer and the payload gives the same files.
TEST(GroupsExtract, ExtractsExactlyTheListedGroupsInEveryLayout) {
    for (const wchar_t* variant : {L"end", L"trailing", L"straddle1", L"straddle2", L"twomagics", L"moved"}) {
        SCOPED_TRACE(std::string(variant, variant + wcslen(variant)));
        // A new folder for each variant: files left by the previous one would otherwise satisfy
        // ExpectFiles even if this setup extracted nothing.
        ScratchFolder scratch;
        const std::wstring out = scratch.File(L"out");
        ProcessResult r = RunSetup(Fixture(std::wstring(L"oneshot-groups-") + variant),
                                   L"/groupsextract 100;101 /out \"" + out + L"\"");
        EXPECT_EQ(0u, r.exitCode);
        ExpectFiles(out, GroupFiles());
        ExpectAbsent(out, {L"g102.bin", L"pkg.msi", L"app.txt", L"settings.ini"});
    }
}

// Without a footer the file cannot be read; with a footer of another
// version the payload counts as damaged.
TEST(GroupsExtract, AnUnreadablePayloadEndsWithOneAndSaysWhyInTheLog) {
    // The footer search reads the whole file: the image itself must not carry
    // the magic (as data or as debug information), or a setup without payload
    // reads as a damaged one.
    Bytes image;
    ASSERT_TRUE(ReadAll(BuildFile(L"setup.exe"), image));
    const char magic[] = {'V', 'A', 'D', 'O', 'R', 'I', 'R', 'A', 'D', 'O'};
    // The array has no terminating zero, so sizeof covers exactly the ten characters. A search
    // that returns end() means the sequence was not found.
    EXPECT_EQ(image.end(), std::search(image.begin(), image.end(), magic, magic + sizeof(magic)))
        << "setup.exe holds the payload magic in its own image";

    // Both cases must end with exit code 1, so the logged text is what tells them apart. The first
    // text stops after "Error: ", which leaves the error details that follow it unchecked.
    struct Case {
        std::wstring exe;
        std::wstring logged;
    } cases[] = {
        {BuildFile(L"setup.exe"), L"-Failed to read from file \"" + BuildFile(L"setup.exe") + L"\". Error: "},
        {Fixture(L"oneshot-groups-version99"), L"-This archive is corrupted.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exe.begin(), c.exe.end()));
        ScratchFolder scratch;
        const std::wstring log = scratch.File(L"setup.log");
        ProcessResult r =
            RunSetup(c.exe, L"/exelog \"" + log + L"\" /groupsextract 100 /out \"" + scratch.File(L"out") + L"\"");
        EXPECT_EQ(1u, r.exitCode);
        EXPECT_FALSE(PathExists(scratch.File(L"out\\g100.bin")));
        // Read after the process has ended. A missing log gives an empty string, so the three
        // searches below fail instead of the test stopping here.
        const std::wstring text = ReadLog(log);
        EXPECT_NE(std::wstring::npos, text.find(L"====== Starting logging of \"" + c.exe + L"\" ====")) << "banner";
        EXPECT_NE(std::wstring::npos, text.find(c.logged)) << std::string(text.begin(), text.end());
        EXPECT_NE(std::wstring::npos, text.find(L"-Code returned to Windows by setup:1\r\n"));
    }
}

namespace {

// The test's end of the progress pipe: records every message and answers "OK".
class ProgressServer {
public:
    explicit ProgressServer(const std::wstring& suffix) : name_(L"\\\\.\\pipe\\ToServer" + suffix) {
        // The pipe exists once the constructor returns, so a client started afterwards finds it
        // even if the thread has not run yet. Message mode keeps the boundaries between the
        // client's writes, and one instance means one client at a time.
        pipe_.Reset(CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                     1, 65536, 65536, 5000, nullptr));
        // Started in the constructor body, when messages_ is already constructed although it is
        // declared after thread_. Without a valid pipe no thread starts, and Stop has nothing to
        // do.
        if (pipe_) thread_ = std::thread([this] { Serve(); });
    }
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // before the members go away.
    ~ProgressServer() { Stop(); }
    bool IsOpen() const { return pipe_.IsValid(); }
    // Ends the serving thread (at once when it ended at "CLOSE" or a broken
    // pipe) and returns what it received.
    std::vector<std::wstring> Messages() {
        // The join inside Stop is what makes reading messages_ safe without a lock: the serving
        // thread has finished adding to it.
        Stop();
        return messages_;
    }

private:
    void Serve() {
        // A client that connects between the creation of the pipe and this call makes
        // ConnectNamedPipe return zero with ERROR_PIPE_CONNECTED, which is still a good
        // connection.
        if (!ConnectNamedPipe(pipe_.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        // 32768 characters are 65536 bytes, the buffer size given to the pipe. A longer message
        // would make ReadFile fail and end the loop.
        std::vector<wchar_t> buffer(32768);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(pipe_.Get(), buffer.data(), static_cast<DWORD>(buffer.size() * 2), &read, nullptr)) return;
            // The length comes from the byte count and no terminator is expected: "CLOSE" arrives
            // as 10 bytes and becomes 5 characters.
            messages_.emplace_back(buffer.data(), read / 2);
            const wchar_t answer[] = L"OK";
            DWORD written = 0;
            // Four bytes are the two characters of "OK" without the terminator.
            WriteFile(pipe_.Get(), answer, 4, &written, nullptr);
            // Checked after the answer is written, so the client gets its reply to "CLOSE" too.
            if (messages_.back() == L"CLOSE") return;
        }
    }

    // A client that nobody waits for any more: connects and leaves at once,
    // so a server still waiting for its first client stops.
    void Stop() {
        // Makes a second call harmless: the destructor runs Stop again after Messages has already
        // joined the thread.
        if (!thread_.joinable()) return;
        // While the real client is still connected this open fails, because the single instance is
        // taken. Stop then waits in join until that client sends "CLOSE" or disconnects.
        ScopedHandle poke(CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        // Must come before the join: with this handle open the server would wait for a message
        // while this thread waits for the server.
        poke.Reset();
        thread_.join();
    }

    std::wstring name_;
    ScopedHandle pipe_;
    std::thread thread_;
    // Filled by the serving thread and not to be read before it has been joined.
    std::vector<std::wstring> messages_;
};

}  // namespace

TEST(GroupsExtract, ReportsProgressToTheCallersPipeAndEndsWithClose) {
    ScratchFolder scratch;
    const std::wstring out = scratch.File(L"out");
    // Process id and tick count keep the pipe name apart from those of other test runs on the same
    // machine.
    const std::wstring suffix = L"TwE2e" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
    ProgressServer server(suffix);
    ASSERT_TRUE(server.IsOpen());

    ProcessResult r = RunSetup(Fixture(L"oneshot-groups-small"),
                               L"/groupsextract 100;101 /out \"" + out + L"\" /callbackid " + suffix);
    EXPECT_EQ(0u, r.exitCode);
    // The byte counts are running totals over the batch, not sizes of single files: 5 for "first",
    // 5 + 300 = 305 after two.bin, and 305 + 20 = 325 after three.bin, which equals the total
    // announced at the start.
    const std::vector<std::wstring> expected = {
        L"184549376", L"325", L"0",                                            // total of the batch
        L"134217728", L"100", L"150994944", out + L"\\one.txt",               // first file
        L"167772160", L"5", L"0",                                              // its bytes
        L"134217728", L"100", L"150994944", out + L"\\two.bin",
        L"167772160", L"305", L"0",
        L"134217728", L"101", L"150994944", out + L"\\three.bin",
        L"167772160", L"325", L"0",
        L"CLOSE",
    };
    EXPECT_EQ(expected, server.Messages());
    ExpectFiles(out, {{L"one.txt", Text("first")}, {L"two.bin", Pattern(300)}, {L"three.bin", Pattern(20)}});
}

namespace {

// A copy of a fixture in its own folder, so that files extracted beside it stay apart.
std::wstring CopyFixture(const std::wstring& name, const ScratchFolder& scratch) {
    const std::wstring copy = scratch.File(L"setup.exe");
    // The copy is always named setup.exe, and FALSE lets it replace an earlier one in the same
    // folder.
    EXPECT_TRUE(CopyFileW(Fixture(name).c_str(), copy.c_str(), FALSE));
    return copy;
}

const std::vector<ExpectedFile>& ExtractedFiles() {
    static const std::vector<ExpectedFile> files = {
        {L"pkg.msi", Pattern(300)},
        {L"app.txt", Text("application file")},
        {L"bin\\tool.bin", Pattern(2000)},
        {L"g100.bin", Pattern(500)},
    };
    return files;
}

}  // namespace

TEST(Extract, EitherFlagExtractsEverythingAndLeavesItInPlace) {
    for (const wchar_t* variant : {L"flag10", L"flag40"}) {
        SCOPED_TRACE(std::string(variant, variant + wcslen(variant)));
        ScratchFolder scratch;
        const std::wstring target = scratch.File(L"target");
        // The target has to exist beforehand, since a missing one sends the files to the setup's
        // own folder, as the next test shows.
        ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        ProcessResult r = RunSetup(CopyFixture(std::wstring(L"oneshot-extract-") + variant, scratch),
                                   L"/extract:\"" + target + L"\"");
        EXPECT_EQ(0u, r.exitCode);
        ExpectFiles(target, ExtractedFiles());  // still there after the process ended
        ExpectAbsent(target, {L"settings.ini", L"1033.dll"});
    }
}

TEST(Extract, AMissingTargetFallsBackToTheSetupsFolder) {
    ScratchFolder scratch;
    // Running a copy matters here: the fallback writes beside the executable, which would
    // otherwise be the shared fixtures folder.
    ProcessResult r = RunSetup(CopyFixture(L"oneshot-extract-flag10", scratch),
                               L"/extract:\"" + scratch.File(L"missing") + L"\"");
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_FALSE(PathExists(scratch.File(L"missing")));
    ExpectFiles(scratch.Path(), ExtractedFiles());
}

TEST(Extract, WithoutEitherFlagNothingIsExtracted) {
    ScratchFolder scratch;
    const std::wstring target = scratch.File(L"target");
    // With the target in place, its staying empty of these files comes from the missing flags and
    // not from the fallback. The run still counts as a success.
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ProcessResult r = RunSetup(CopyFixture(L"oneshot-extract-neither", scratch), L"/extract:\"" + target + L"\"");
    EXPECT_EQ(0u, r.exitCode);
    ExpectAbsent(target, {L"pkg.msi", L"app.txt", L"g100.bin"});
}

// "/extractlzma" extracts package and files into the folder that the
// payload's settings file names: proof that the file was read from the payload.
TEST(ExtractLzma, UsesTheExtractionFolderOfThePayloadsSettingsFile) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // Has to match the folder named in the fixture's settings file. It lies outside any
    // ScratchFolder, so the test removes it itself.
    const std::wstring folder = std::wstring(temp) + L"tw-e2e-A9100000000000000000000000000004";
    ProcessResult r = RunSetup(Fixture(L"oneshot-extract-settings"), L"/extractlzma");
    EXPECT_EQ(0u, r.exitCode);
    ExpectFiles(folder, {{L"pkg.msi", Pattern(300)}, {L"app.txt", Text("application file")}});
    ExpectAbsent(folder, {L"g100.bin"});

    // "/deletelzma" on a payload that cannot be opened fails with 1.
    EXPECT_EQ(1u, RunSetup(BuildFile(L"setup.exe"), L"/deletelzma").exitCode);

    // Leftover files would let a later run pass without extracting anything. RemoveDirectoryW
    // removes just an empty folder, so the files go first.
    for (const wchar_t* name : {L"pkg.msi", L"app.txt"}) DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

namespace {

// Passed through EnumWindows: processId goes in, and window stays null unless a match is found.
struct FoundWindow {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<FoundWindow*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    // "#32770" is the system's window class for dialogs, message boxes included. Returning FALSE
    // after a match stops the enumeration.
    if (pid == found->processId && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD processId, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 0x20, or 32 ms.
    while (GetTickCount() - start < timeoutMs) {
        FoundWindow found = {processId, nullptr};
        // The return value is of no use here, as EnumWindows also returns FALSE when the callback
        // stops it; found.window tells the outcome.
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&found));
        if (found.window) return found.window;
        Sleep(100);
    }
    return nullptr;
}

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    wchar_t text[2048] = {};
    // The texts of the child windows are joined without a separator, so a search can match within
    // one control regardless of the order of the others.
    GetWindowTextW(child, text, 2048);
    *reinterpret_cast<std::wstring*>(param) += text;
    return TRUE;
}

}  // namespace

// "/listlangs" after "/?" is not parsed: only the help box shows, and closing
// it ends the process with 0.
TEST(Help, ShowsTheUsageBoxAndNothingElse) {
    // Not const, because CreateProcessW may write into the command line buffer. The quotes keep a
    // path with spaces together as the program name.
    std::wstring commandLine = L"\"" + BuildFile(L"setup.exe") + L"\" /? /listlangs";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);

    HWND box = WaitForWindow(info.dwProcessId, 30000);
    ASSERT_NE(nullptr, box) << "no help box";
    wchar_t caption[256] = {};
    GetWindowTextW(box, caption, 256);
    EXPECT_STREQ(L"setup Options", caption);
    std::wstring text;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    EXPECT_NE(std::wstring::npos, text.find(L"Command Line:\nsetup [options]\noptions:\n  /? or /help - displays this message"));
    EXPECT_NE(std::wstring::npos, text.find(L"  <msiOptions> - options for msiexec.exe on running the MSI package"));

    // Acts like a press of the OK button. Posting returns at once, so a hanging box is caught by
    // the timed wait below.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    if (WaitForSingleObject(process.Get(), 15000) != WAIT_OBJECT_0) {
        // Ends the process so that it does not outlive the failed test with its box still open.
        TerminateProcess(process.Get(), 99);
        FAIL() << "the process did not end after its box was closed";
    }
    // Starts at a value other than 0, so a failed query cannot pass for a successful exit.
    DWORD code = 99;
    GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(0u, code);
}
