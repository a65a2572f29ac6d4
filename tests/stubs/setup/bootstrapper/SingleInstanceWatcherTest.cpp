/*
 * Exercises the guard by which a second copy of a setup notices and signals the first, inside one
 * process and across processes, and the search for the window to flash. CountingWatcher turns
 * callbacks from the watcher thread into a counter and an event that the tests wait on. Where
 * another process is needed, the program starts itself again with a filter for one disabled test
 * and hands it a text through an environment variable. The child answers with its exit code or
 * through named events.
 */
#include "stubs/setup/bootstrapper/SetupInstanceWatcher.h"
#include "stubs/setup/bootstrapper/SingleInstanceWatcher.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>

#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "platform/core/ProcessWindow.h"
#include "tests/support/ProcessRunner.h"

#include <tlhelp32.h>

namespace {

const wchar_t kIdVariable[] = L"TW_WATCHER_TEST_ID";
// Both codes differ from the 0 and 1 that a gtest run returns by itself, so a child whose filter
// matched nothing cannot pass for one that reported.
constexpr DWORD kChildSawAnotherInstance = 42;
constexpr DWORD kChildSawNone = 43;
constexpr DWORD kSignalWaitMs = 5000;

// A payload id of 32 hexadecimal digits, unique to the test run.
RcString UniqueFileId() {
    // The tick count moves in steps of several milliseconds, so two calls in a row can see the
    // same tick; the counter keeps their ids apart.
    static std::atomic<unsigned> counter{0};
    return RcString(WFormat(L"%08lX%08lX%08lX%08X", GetCurrentProcessId(), GetTickCount(),
                            static_cast<unsigned long>(counter++), 0xC0FFEEu));
}

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ChildArguments(const wchar_t* test) {
    // The children carry the DISABLED_ prefix so that an ordinary run skips them; without the
    // first switch the filter would name a test that is not run.
    return std::wstring(L"--gtest_also_run_disabled_tests --gtest_filter=SingleInstanceWatcherChild.") + test;
}

std::wstring ReadVariable(const wchar_t* name) {
    wchar_t value[128] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 128);
    // A value that fits returns its length without the terminator. One that does not fit returns
    // the size needed, 128 or more, and reads as empty, just like an unset variable with length 0.
    return length < 128 ? std::wstring(value, length) : std::wstring();
}

// Counts the signals the watcher thread hands on.
class CountingWatcher : public SingleInstanceWatcher {
public:
    // The event resets itself: one successful wait uses up the signal, and several signals before
    // a wait count as one.
    CountingWatcher() : signalled_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    // The watching has to stop here, while the counter, the event and this override still exist.
    // By the time the base destructor runs, the members are already destroyed.
    ~CountingWatcher() override { StopWatching(); }

    bool WaitForSignal(DWORD ms = kSignalWaitMs) { return WaitForSingleObject(signalled_.Get(), ms) == WAIT_OBJECT_0; }
    int Calls() const { return calls_; }

protected:
    bool OnSignalled() override {
        // Counted before the event is set, so a test woken by WaitForSignal already reads the new
        // number from Calls.
        ++calls_;
        SetEvent(signalled_.Get());
        return false;
    }

private:
    std::atomic<int> calls_{0};
    ScopedHandle signalled_;
};

TEST(SingleInstanceWatcherTest, EventNameIsPrefixAndFileId) {
    EXPECT_EQ(RcString(L"Tarnwik_0123456789ABCDEF0123456789ABCDEF"),
              SingleInstanceWatcher::MakeEventName(L"0123456789ABCDEF0123456789ABCDEF"));
}

TEST(SingleInstanceWatcherTest, EachSecondCopyCallsBackOnceAndTheNameIsFreedAtTheEnd) {
    RcString id = UniqueFileId();
    {
        CountingWatcher first;
        ASSERT_TRUE(first.Claim(id));
        EXPECT_FALSE(first.IsAnotherInstance());
        EXPECT_TRUE(first.IsWatching());

        // Waiting for the signal inside the loop keeps the rounds apart. Three claims in a row
        // could merge into one event, and the count would no longer have to equal the copy number.
        for (int copy = 1; copy <= 3; ++copy) {
            SingleInstanceWatcher second;
            ASSERT_TRUE(second.Claim(id));
            EXPECT_TRUE(second.IsAnotherInstance());
            EXPECT_FALSE(second.IsWatching()) << "a second copy does not watch";
            ASSERT_TRUE(first.WaitForSignal()) << "copy " << copy;
            EXPECT_EQ(copy, first.Calls());
        }
    }
    // The last handle is gone with the first copy: a new claim guards again.
    CountingWatcher later;
    ASSERT_TRUE(later.Claim(id));
    EXPECT_FALSE(later.IsAnotherInstance());
}

TEST(SingleInstanceWatcherTest, DifferentPayloadsDoNotSeeEachOther) {
    CountingWatcher first;
    ASSERT_TRUE(first.Claim(UniqueFileId()));
    CountingWatcher other;
    ASSERT_TRUE(other.Claim(UniqueFileId()));
    EXPECT_FALSE(other.IsAnotherInstance());
    // The first wait gives a stray signal 600 ms to arrive. The same time has then passed for the
    // other watcher, so a look without waiting is enough.
    EXPECT_FALSE(first.WaitForSignal(600));
    EXPECT_FALSE(other.WaitForSignal(0));
}

TEST(SingleInstanceWatcherTest, ReclaimingWithAnotherIdWatchesOnlyTheNewEvent) {
    RcString oldId = UniqueFileId();
    RcString newId = UniqueFileId();
    CountingWatcher watcher;
    ASSERT_TRUE(watcher.Claim(oldId));
    ASSERT_TRUE(watcher.Claim(newId));
    EXPECT_TRUE(watcher.IsWatching());

    // Had the second Claim left the old event open, this claim would find the name in use and
    // report another instance.
    SingleInstanceWatcher staleOpener;
    ASSERT_TRUE(staleOpener.Claim(oldId));
    EXPECT_FALSE(staleOpener.IsAnotherInstance()) << "the old event was closed";
    SingleInstanceWatcher newOpener;
    ASSERT_TRUE(newOpener.Claim(newId));
    EXPECT_TRUE(newOpener.IsAnotherInstance());
    EXPECT_TRUE(watcher.WaitForSignal());
}

TEST(SingleInstanceWatcherTest, SecondProcessOfTheSameSetupSignalsTheFirst) {
    RcString id = UniqueFileId();
    CountingWatcher first;
    ASSERT_TRUE(first.Claim(id));
    // A child gets a copy of its parent's variables when it starts, so the id must be set before
    // the start.
    ASSERT_TRUE(SetEnvironmentVariableW(kIdVariable, id));
    ProcessResult child = RunProcess(ThisProgram(), ChildArguments(L"DISABLED_ClaimAndReport"));
    // Removed before the assertions, since a failing ASSERT leaves the test at once and the
    // variable would stay set for later tests.
    SetEnvironmentVariableW(kIdVariable, nullptr);
    ASSERT_TRUE(child.started);
    EXPECT_EQ(kChildSawAnotherInstance, child.exitCode);
    EXPECT_TRUE(first.WaitForSignal());
    EXPECT_EQ(1, first.Calls());
}

// The executable name of a running process, for failure messages.
std::string ProcessName(DWORD processId) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = snapshot && Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == processId) {
            std::string name;
            // Test messages are narrow text, so characters beyond ASCII become a question mark.
            for (const wchar_t* c = entry.szExeFile; *c; ++c)
                name += static_cast<char>(*c < 128 ? *c : '?');
            return name + " (" + std::to_string(processId) + ", parent " + std::to_string(entry.th32ParentProcessID) +
                   ")";
        }
    }
    // Also reached for id 0, which FindChildProcess returns when there is no child, if the
    // snapshot has no such entry.
    return "process " + std::to_string(processId);
}

// Starts this test program running the named disabled test; the handle
// holders receive the process and its thread.
bool StartChild(const wchar_t* test, ScopedHandle& process, DWORD* processId) {
    // The quotes keep a program path with spaces together as the first argument. The line lives in
    // a string of its own because CreateProcessW may write into the buffer it is given.
    std::wstring commandLine = L"\"" + ThisProgram() + L"\" " + ChildArguments(test);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // Closing the thread handle does not touch the running thread; the process handle passes to
    // the caller's holder.
    CloseHandle(info.hThread);
    process.Reset(info.hProcess);
    *processId = info.dwProcessId;
    return true;
}

// The setup's watcher flashes the window of the program it started when it
// has none itself. A fresh middle process stands in for the setup, so windows
// left by other tests of this program cannot interfere.
TEST(SetupInstanceWatcherTest, WithoutOwnWindowTheChildProcessWindowIsChosen) {
    // One unique text serves both events, the second with "_done" appended. It reaches the window
    // process through two starts, because the middle process passes its variables on.
    std::wstring readyName = std::wstring(L"TwWatcherReady_") + UniqueFileId().GetString();
    // Both events are created before the start, since the window process opens them and gives up
    // if they are missing.
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, (readyName + L"_done").c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(kIdVariable, readyName.c_str()));
    ScopedHandle setup;
    DWORD setupId = 0;
    bool started = StartChild(L"DISABLED_StartWindowChild", setup, &setupId);
    SetEnvironmentVariableW(kIdVariable, nullptr);
    ASSERT_TRUE(started);

    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.Get(), 30000));
    // The middle process must have no window itself, or the search below would not need to turn to
    // its child.
    EXPECT_EQ(nullptr, FindProcessWindow(setupId));
    DWORD childId = SetupInstanceWatcher::FindChildProcess(setupId);
    EXPECT_NE(0u, childId);
    HWND window = SetupInstanceWatcher::FindWindowToFlash(setupId);
    ASSERT_NE(nullptr, window);
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    EXPECT_EQ(childId, windowProcess);
    const DWORD grandchild = SetupInstanceWatcher::FindChildProcess(childId);
    EXPECT_EQ(0u, grandchild) << "the window process starts nothing, but " << ProcessName(grandchild)
                              << " counts as its child";

    // Lets the window process end, which ends the middle process's wait for it; the handle waited
    // on next is that of the middle process.
    SetEvent(done.Get());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(setup.Get(), 30000));
}

// ---- programs started by the tests above ----

TEST(SingleInstanceWatcherChild, DISABLED_ClaimAndReport) {
    SingleInstanceWatcher watcher;
    bool claimed = watcher.Claim(ReadVariable(kIdVariable));
    // Leaves before gtest can turn the result into its own exit code. A failed claim is reported
    // like a claim that found nobody.
    ExitProcess(claimed && watcher.IsAnotherInstance() ? kChildSawAnotherInstance : kChildSawNone);
}

TEST(SingleInstanceWatcherChild, DISABLED_StartWindowChild) {
    ScopedHandle child;
    DWORD childId = 0;
    if (!StartChild(L"DISABLED_ShowWindowUntilDone", child, &childId))
        ExitProcess(1);
    // Waits longer than the 30 seconds the window process allows itself, so the parent outlives
    // its child and the parent link stays valid for the search.
    WaitForSingleObject(child.Get(), 60000);
    ExitProcess(0);
}

TEST(SingleInstanceWatcherChild, DISABLED_ShowWindowUntilDone) {
    std::wstring readyName = ReadVariable(kIdVariable);
    // STATIC is a window class the system provides, so no class has to be registered.
    HWND window = CreateWindowExW(0, L"STATIC", L"child", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    ScopedHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName.c_str()));
    ScopedHandle done(OpenEventW(SYNCHRONIZE, FALSE, (readyName + L"_done").c_str()));
    if (!window || !ready || !done)
        ExitProcess(1);
    // Set after the window exists, so the waiting test cannot search too early. When something is
    // missing, the process ends without this signal and the test's wait runs out.
    SetEvent(ready.Get());
    WaitForSingleObject(done.Get(), 30000);
    DestroyWindow(window);
    ExitProcess(0);
}

}  // namespace
