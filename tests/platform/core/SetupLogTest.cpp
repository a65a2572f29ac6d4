/*
 * Runs SetupLog with a fixed clock and compares the bytes on disk with text built here from the
 * same parts: byte order mark, banner, operating system line and stamped entries. The first Write
 * opens the file, so the tests call SetPath and SetBanner before it. Most cases use their own log
 * and scratch folder. One works on the process-wide instance, gives it back its path and leaves
 * logging off. The last has several threads write to one log and parses the result line by line.
 */
#include "platform/core/OsVersion.h"
#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Has the signature of GetLocalTime, so a log can take it as its clock and the stamps can be
// compared as constants.
void WINAPI FixedClock(LPSYSTEMTIME time) {
    *time = SYSTEMTIME{};
    time->wYear = 2024;
    time->wMonth = 5;
    time->wDay = 1;
    time->wHour = 13;
    time->wMinute = 45;
    time->wSecond = 7;
}

// Reads without any text conversion, so the mark and the line ends count in a comparison. A file
// that can't be opened gives an empty string, just like an empty file.
std::string ReadBytes(const std::wstring& path) {
    std::string data;
    // Write sharing is needed because one test reads while its log still has the file open for
    // writing; without it this open would fail.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return data;
    char buffer[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with a count of zero, so the count ends the loop
    // and the result covers errors.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        data.append(buffer, read);
    CloseHandle(file);
    return data;
}

// The UTF-16 little-endian bytes of a text.
std::string Utf16(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// Built from the detected version, so the expected text follows the machine that runs the tests.
// The line ends with an empty line.
std::wstring OsLine() {
    const OsVersion& os = DetectOsVersion();
    return WFormat(L"OS Version: %u.%u.%u SP%u (%s) [%s]\r\n\r\n", os.major, os.minor, os.build, os.servicePack,
                   os.isServer ? L"server" : L"workstation", os.isWow64 ? L"x64" : L"x86");
}

// The time of FixedClock as the log writes it: one-digit parts are padded (second 7 becomes 07)
// and a dash leads over to the entry.
const wchar_t kStamp[] = L"2024-05-01 13-45-07-";

}  // namespace

TEST(SetupLogTest, NewFileHoldsMarkBannerOsLineAndEntries) {
    ScratchFolder scratch;
    std::wstring path = scratch.File(L"setup.log");
    {
        // The inner block destroys the log before the file is read back.
        SetupLog log(FixedClock);
        log.SetPath(path.c_str());
        log.SetBanner(L"<< banner >>\r\n");
        log.Write(L"Extraction path set to: C:\\Temp");
        log.Write(L"Second");
    }
    std::wstring expected = std::wstring(1, wchar_t(0xFEFF)) + L"<< banner >>\r\n" + OsLine() + kStamp +
                            L"Extraction path set to: C:\\Temp\r\n" + kStamp + L"Second\r\n";
    EXPECT_EQ(ReadBytes(path), Utf16(expected));
    // 0xFEFF stored low byte first is FF FE. This checks the mark on its own, apart from the
    // helper that built the expected text.
    EXPECT_EQ(ReadBytes(path).substr(0, 2), std::string("\xFF\xFE", 2));
}

TEST(SetupLogTest, SecondRunAppendsBannerAndOsLineAgain) {
    ScratchFolder scratch;
    std::wstring path = scratch.File(L"run.log");
    // Each pass makes a new log on the same path, as two runs of a program would.
    for (const wchar_t* text : {L"first run", L"second run"}) {
        SetupLog log(FixedClock);
        log.SetPath(path.c_str());
        log.SetBanner(L"B\r\n");
        log.Write(text);
    }
    std::wstring run1 = std::wstring(L"B\r\n") + OsLine() + kStamp + L"first run\r\n";
    std::wstring run2 = std::wstring(L"B\r\n") + OsLine() + kStamp + L"second run\r\n";
    // The mark stands once at the start of the file, while the banner and the operating system
    // line come again with the second run.
    EXPECT_EQ(ReadBytes(path), Utf16(std::wstring(1, wchar_t(0xFEFF)) + run1 + run2));
}

TEST(SetupLogTest, PathRules) {
    struct Case {
        const wchar_t* executable;
        const wchar_t* log;
    };
    const Case cases[] = {
        {L"C:\\Dir\\setup.exe", L"C:\\Dir\\setup.log"},
        {L"C:\\Dir.old\\setup", L"C:\\Dir.log"},  // the dot is searched in the whole path
        {L"C:\\Dir\\setup.tar.exe", L"C:\\Dir\\setup.tar.log"},
        {L".profile", L".profile.log"},  // a leading dot is kept
        {L"", L"Logger.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupLog::MakeDefaultPath(c.executable), c.log) << c.executable;

    // Without a path the log opens next to the running executable.
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring defaultPath = SetupLog::MakeDefaultPath(exe).GetString();
    // The log appends, so a file left by an earlier run would satisfy the search below even if
    // nothing were written now.
    DeleteFileW(defaultPath.c_str());
    {
        SetupLog log(FixedClock);
        log.Write(L"default");
        // The first write has set the default path, so GetPath now returns it although SetPath was
        // never called.
        EXPECT_EQ(log.GetPath(), defaultPath.c_str());
    }
    EXPECT_NE(ReadBytes(defaultPath).find(Utf16(L"default\r\n")), std::string::npos);
    DeleteFileW(defaultPath.c_str());
}

// Each Write tries to open the file while it isn't open. An entry that finds no folder is dropped,
// not kept for later, so only the second one reaches the file.
TEST(SetupLogTest, MissingFolderWritesNothingUntilItExists) {
    ScratchFolder scratch;
    std::wstring folder = scratch.File(L"later");
    std::wstring path = folder + L"\\setup.log";
    SetupLog log(FixedClock);
    log.SetPath(path.c_str());
    log.Write(L"lost");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(PathExists(path));

    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    log.Write(L"kept");
    EXPECT_TRUE(log.IsOpen());
    std::string bytes = ReadBytes(path);
    EXPECT_NE(bytes.find(Utf16(L"kept\r\n")), std::string::npos);
    EXPECT_EQ(bytes.find(Utf16(L"lost")), std::string::npos);
    log.Close();
}

TEST(SetupLogTest, PathSetAfterTheFirstWriteIsIgnored) {
    ScratchFolder scratch;
    SetupLog log(FixedClock);
    log.SetPath(scratch.File(L"a.log").c_str());
    log.Write(L"one");
    // The file is already open, so this changes neither the target of the next entry nor what
    // GetPath returns.
    log.SetPath(scratch.File(L"b.log").c_str());
    log.Write(L"two");
    log.Close();
    EXPECT_EQ(log.GetPath(), scratch.File(L"a.log").c_str());
    EXPECT_FALSE(PathExists(scratch.File(L"b.log")));
    EXPECT_NE(ReadBytes(scratch.File(L"a.log")).find(Utf16(L"two\r\n")), std::string::npos);
}

TEST(SetupLogTest, ProcessLogStaysUntouchedWhileLoggingIsOff) {
    ScratchFolder scratch;
    std::wstring path = scratch.File(L"process.log");
    SetupLog& log = SetupLog::Instance();
    // SetPath has no effect on an open log, so the test can go on only if no earlier test left the
    // shared log open.
    ASSERT_FALSE(log.IsOpen());
    RcString savedPath = log.GetPath();
    log.SetPath(path.c_str());

    SetLoggingOn(false);
    // With logging off the call doesn't even create the file.
    LogIfOn(L"not written");
    EXPECT_FALSE(PathExists(path));

    SetLoggingOn(true);
    LogIfOn(L"written");
    SetLoggingOn(false);
    // Close has to come before SetPath, because an open log would ignore the restored path.
    log.Close();
    log.SetPath(savedPath);
    // The dash is the end of the stamp, so this can't match the tail of "not written", where a
    // space stands before the word.
    EXPECT_NE(ReadBytes(path).find(Utf16(L"-written\r\n")), std::string::npos);
    EXPECT_EQ(ReadBytes(path).find(Utf16(L"not written")), std::string::npos);
}

TEST(SetupLogTest, ConcurrentWritersKeepEveryLineWhole) {
    ScratchFolder scratch;
    std::wstring path = scratch.File(L"threads.log");
    const int kThreads = 8;
    const int kEntries = 150;
    {
        SetupLog log(FixedClock);
        log.SetPath(path.c_str());
        log.SetBanner(L"");
        log.Write(L"start");  // the first entry comes from one thread
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it; the log
            // is shared by reference and outlives the threads, which are joined inside its block.
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kEntries; ++i)
                    log.Write(WFormat(L"thread %d entry %03d %s", t, i, std::wstring(40, wchar_t(L'a' + t)).c_str()).c_str());
            });
        }
        for (std::thread& writer : writers)
            writer.join();
    }

    std::string bytes = ReadBytes(path);
    // Each character takes two bytes, so an odd size would mean a torn one.
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    size_t at = text.find(L"start\r\n");
    ASSERT_NE(at, std::wstring::npos);
    // Skips "start" and its line end, 5 + 2 characters.
    at += 7;
    // The entry number expected next from each thread. Threads may interleave freely, but each one
    // must count up from 0 without gaps.
    std::vector<int> next(kThreads, 0);
    int lines = 0;
    while (at < text.size()) {
        size_t end = text.find(L"\r\n", at);
        ASSERT_NE(end, std::wstring::npos);
        std::wstring line = text.substr(at, end - at);
        at = end + 2;
        ASSERT_EQ(line.compare(0, wcslen(kStamp), kStamp), 0) << lines;
        int t = -1, i = -1;
        ASSERT_EQ(swscanf(line.c_str() + wcslen(kStamp), L"thread %d entry %d", &t, &i), 2) << lines;
        // Must hold before t is used as an index into next.
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]) << "thread " << t;  // each writer's entries in its own order
        // The tail is 40 times the thread's own letter, 40 c's for thread 2, so a line mixed from
        // two writers shows up here.
        EXPECT_EQ(line.substr(line.size() - 40), std::wstring(40, wchar_t(L'a' + t)));
        next[t] = i + 1;
        ++lines;
    }
    // 8 threads with 150 entries each make 1200 lines, so none was lost.
    EXPECT_EQ(lines, kThreads * kEntries);
}
