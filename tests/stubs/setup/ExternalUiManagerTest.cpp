/*
 * Runs ExternalUiManager with the installation itself replaced by a script, to check threads,
 * events, error boxes and argument handling. Execute parses the arguments and calls RunAction on a
 * worker or on the calling thread; ScriptedManager's override runs the script, which talks back
 * through OnEvent and notes what it saw in Observed. Runs that could deadlock go through
 * EndsWithin, so a hang becomes a failed assertion. Message boxes are diverted to BoxRecorder,
 * whose texts are static and cleared by its constructor.
 */
#include "stubs/setup/ExternalUiManager.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Holders.h"
#include "platform/core/ResourceTexts.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "tests/support/NullBootstrapper.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/PreparingJob.h"

namespace {

// Signed here because Execute, Run and AppendArguments return their codes as int32_t, and the
// comparison needs matching types.
constexpr int32_t kBad = static_cast<int32_t>(0xE0000001);

// Counts message boxes instead of showing them.
struct BoxRecorder {
    // Static storage, because the fake has to be a plain function and gets no pointer to a
    // recorder.
    static std::vector<std::wstring>& Texts() {
        static std::vector<std::wstring> texts;
        return texts;
    }
    // Answers IDOK at once, so code that would wait for a person goes on; a null text is recorded
    // as an empty one.
    static int WINAPI MessageBoxFake(HWND, LPCWSTR text, LPCWSTR, UINT) {
        Texts().push_back(text ? text : L"");
        return IDOK;
    }
    BoxRecorder() : seams_(Seams()) { Texts().clear(); }
    // Starts from the real seams and swaps the message box alone, leaving the others as they are.
    static InstallerUiSeams Seams() {
        InstallerUiSeams seams = RealInstallerUiSeams();
        seams.messageBox = &MessageBoxFake;
        return seams;
    }
    ScopedInstallerUiSeams seams_;
};

// Opening never creates an event, so the check does not change what it looks for.
bool NamedEventExists(const wchar_t* suffix) {
    ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, MakeProcessName(suffix).c_str()));
    return event.IsValid();
}

// What the installer thread saw while it ran in place of the real installation.
struct Observed {
    // Fields a script does not reach keep these defaults: NoUi leaves the three about the UI at
    // false. Tests read them after Execute has ended, so they need no lock.
    DWORD threadId = 0;
    bool uiGoEventExists = false;
    bool uiHostAnswer = false;
    bool uiStarted = false;
    bool uiDoneSignalled = false;
};

// Replaces the installer objects by a script that talks to the manager the
// way the native UI bridge does.
class ScriptedManager : public ExternalUiManager {
public:
    ScriptedManager(std::deque<std::wstring>& args, std::function<int32_t(ScriptedManager&)> script)
        : ExternalUiManager(args), script_(std::move(script)) {}
    // Replaces the installation step alone; parsing, the choice of thread and event handling stay
    // the manager's own. The script's return value comes back as the result of Execute.
    int32_t RunAction() override { return script_(*this); }

    Observed seen;

private:
    std::function<int32_t(ScriptedManager&)> script_;
};

// The bridge's side of a run that asks for a UI host, then waits for the
// UI to end like RunInstallation does.
int32_t AskForUiHost(ScriptedManager& m) {
    m.seen.threadId = GetCurrentThreadId();
    m.seen.uiGoEventExists = NamedEventExists(L"_uigo_evt");
    // Refused outside the two-thread mode; the script then skips the UI part and still returns its
    // code.
    m.seen.uiHostAnswer = m.OnEvent(Event(EventIds::RequestUiHost));
    if (m.seen.uiHostAnswer) {
        m.seen.uiStarted = m.OnEvent(Event(EventIds::RunUiHost));
        ScopedHandle done(OpenEventW(SYNCHRONIZE, FALSE, MakeProcessName(L"_uidone_evt").c_str()));
        // The 10 seconds stay below the 20 that the test allows for the whole run, so a missing
        // signal shows as false here and not as a stopped thread.
        m.seen.uiDoneSignalled = WaitForSingleObject(done.Get(), 10000) == WAIT_OBJECT_0;
    }
    return 1234;
}

int32_t NoUi(ScriptedManager& m) {
    m.seen.threadId = GetCurrentThreadId();
    m.seen.uiGoEventExists = NamedEventExists(L"_uigo_evt");
    return 1602;
}

// body points to the std::function parameter of EndsWithin, which stays valid because EndsWithin
// does not return while this thread runs.
DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// Runs body on a helper thread; false when it did not end within the limit.
bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    // The body uses the caller's locals by reference, so it must not run on after this function
    // returns; a thread that overran the limit is stopped first.
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

class CountingJob : public PreparingJob {
public:
    explicit CountingJob(const std::wstring* text) : PreparingJob(text) {}
    int Execute(IBootstrapperProgress*, void*) override {
        ++runs;
        threadId = GetCurrentThreadId();
        return 0;
    }
    // Atomic, because in two-thread mode the calling thread runs the job while the script reads
    // the count on the worker.
    std::atomic<int> runs{0};
    std::atomic<DWORD> threadId{0};
};

class QuietSetup : public NullBootstrapper {};

}  // namespace

TEST(ExternalUiManagerTest, ThreadModes) {
    // onCallingThread also decides whether the go event must exist, as the two are expected to be
    // opposites.
    struct Case {
        std::initializer_list<const wchar_t*> args;
        std::function<int32_t(ScriptedManager&)> script;
        bool onCallingThread;
        int32_t result;
        bool uiStarted;
    };
    const Case cases[] = {
        // Two-thread mode: the worker asks for the UI host and the calling
        // thread answers; without a request nothing waits for a UI.
        {{L"/i", L"pkg.msi"}, &AskForUiHost, false, 1234, true},
        {{L"/i", L"pkg.msi"}, &NoUi, false, 1602, false},
        // "/uithread": one thread, no UI host, no named events.
        {{L"/i", L"pkg.msi", L"/uithread"}, &AskForUiHost, true, 1234, false},
        {{L"/i", L"pkg.msi", L"/UiThread"}, &NoUi, true, 1602, false},
        // The execute phase of a UI process runs on the calling thread too.
        {{L"/i", L"pkg.msi", L"CLIENTPROCESSID=42"}, &NoUi, true, 1602, false},
    };
    // One recorder spans the whole table; the check after the loop demands that none of the runs
    // showed a box.
    BoxRecorder boxes;
    for (const Case& c : cases) {
        std::deque<std::wstring> args(c.args.begin(), c.args.end());
        ScriptedManager manager(args, c.script);
        int32_t result = 0;
        DWORD caller = 0;
        ASSERT_TRUE(EndsWithin(20000, [&] {
            // Taken inside the body, because Execute is called on the helper thread and not on the
            // one running the test.
            caller = GetCurrentThreadId();
            result = manager.Execute();
        })) << args[2 < args.size() ? 2 : 0];
        // Whatever the mode, the script's code must come through unchanged: 1234 or 1602.
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.onCallingThread, manager.seen.threadId == caller);
        EXPECT_EQ(!c.onCallingThread, manager.seen.uiGoEventExists);
        EXPECT_EQ(c.uiStarted, manager.seen.uiStarted);
        // The done event must be signalled in exactly the runs that started a UI.
        EXPECT_EQ(c.uiStarted, manager.seen.uiDoneSignalled);
    }
    EXPECT_TRUE(BoxRecorder::Texts().empty());
}

TEST(ExternalUiManagerTest, PreparingJobRunsBeforeTheWorkerGoesOn) {
    // Publishing must look the same to the script in both modes: with "/uithread" there is no
    // other thread to hand the job to.
    for (const bool oneThread : {false, true}) {
        const std::wstring text = L"Downloading pkg.msi";
        CountingJob job(&text);
        // Stays -1 if the script never runs, which the later comparison with 1 would reveal.
        int runsSeenAfterPublish = -1;
        std::deque<std::wstring> args = {L"/i", L"pkg.msi"};
        if (oneThread)
            args.push_back(L"/uithread");
        ScriptedManager manager(args, [&](ScriptedManager& m) {
            Event event(EventIds::ShowPreparingDialog, static_cast<int32_t>(reinterpret_cast<intptr_t>(&job)));
            EXPECT_TRUE(m.OnEvent(event));
            // Read between the two publishes: a 1 shows that OnEvent returns only after the job
            // has run, whereas a job merely queued could still read 0.
            runsSeenAfterPublish = job.runs;
            // A second job is not lost when the calling thread no longer waits for one.
            EXPECT_TRUE(m.OnEvent(event));
            return 0;
        });
        ASSERT_TRUE(EndsWithin(20000, [&] { manager.Execute(); })) << oneThread;
        EXPECT_EQ(1, runsSeenAfterPublish) << oneThread;
        // The second publish makes 2, so the job was neither dropped nor run twice for one event.
        EXPECT_EQ(2, job.runs) << oneThread;
    }
}

TEST(ExternalUiManagerTest, OtherEventsAreNotHandled) {
    std::deque<std::wstring> args = {L"/i", L"pkg.msi"};
    // Constructed but never executed, so the two-thread mode has not been set up.
    ExternalUiManager manager(args);
    EXPECT_FALSE(manager.OnEvent(Event(EventIds::ShowDialog, L"WelcomeDlg")));
    // Outside the two-thread mode nobody hosts the UI.
    EXPECT_FALSE(manager.OnEvent(Event(EventIds::RequestUiHost)));
    EXPECT_FALSE(manager.OnEvent(Event(EventIds::RunUiHost)));
    EXPECT_EQ(L"ExternalUiManager", manager.GetName());
}

TEST(ExternalUiManagerTest, BadCommandLines) {
    struct Case {
        std::function<int32_t(ExternalUiManager&)> call;
        size_t boxes;
        const char* what;
    };
    // Outlives the managers made in the loop, which get its address through SetBootstrapper.
    QuietSetup setup;
    // The calls change args through Settings().arguments, which points to the queue the manager
    // was built on. In the first row "/qn" is parsed before "/zzz" is rejected, so level 2 already
    // applies when the error is reported and no box appears; without "/qn" there is one. An open
    // quote given to Run shows a box only when a setup is attached and the level is not quiet.
    const Case cases[] = {
        // A quiet run never blocks on a box; a run with UI shows why it stopped.
        {[](ExternalUiManager& m) { m.Settings().arguments->assign({L"/i", L"pkg.msi", L"/qn", L"/zzz"});
                                    return m.Execute(); }, 0, "Execute /qn /zzz"},
        {[](ExternalUiManager& m) { m.Settings().arguments->assign({L"/i", L"pkg.msi", L"/zzz"});
                                    return m.Execute(); }, 1, "Execute /zzz"},
        {[](ExternalUiManager& m) { m.Settings().arguments->clear(); return m.Execute(); }, 1, "Execute empty"},
        // The setup's own command line with an open quote.
        {[&](ExternalUiManager& m) { m.SetBootstrapper(&setup); return m.Run(L"/i \"pkg.msi", nullptr); }, 1,
         "Run with the setup"},
        // Quiet as the process's own command line asked.
        {[&](ExternalUiManager& m) { m.SetBootstrapper(&setup); m.Settings().uiLevel = 2;
                                     return m.Run(L"/i \"pkg.msi", nullptr); }, 0, "Run quiet"},
        {[](ExternalUiManager& m) { return m.Run(L"/i \"pkg.msi", nullptr); }, 0, "Run without the setup"},
        {[](ExternalUiManager& m) { return m.AppendArguments(L"/qn /zzz"); }, 0, "more arguments, quiet"},
        {[](ExternalUiManager& m) { return m.AppendArguments(L"/zzz"); }, 1, "more arguments"},
    };
    for (const Case& c : cases) {
        // A new recorder per row clears the texts, so the count belongs to this call.
        BoxRecorder boxes;
        std::deque<std::wstring> args = {L"/i", L"pkg.msi"};
        ExternalUiManager manager(args);
        EXPECT_EQ(kBad, c.call(manager)) << c.what;
        EXPECT_EQ(c.boxes, BoxRecorder::Texts().size()) << c.what;
        if (c.boxes) {
            EXPECT_EQ(L"Invalid command line", BoxRecorder::Texts()[0]) << c.what;
        }
    }
}

TEST(ExternalUiManagerTest, MoreArgumentsAreAppendedAndParsedAgain) {
    std::deque<std::wstring> args = {L"/i", L"pkg.msi", L"A=1"};
    ExternalUiManager manager(args);
    ASSERT_EQ(0u, manager.ParseCommandLine());
    // The text is split with its quotes removed, B="two words" becoming the single argument B=two
    // words, and added to the caller's queue. The whole queue is then parsed again, so A goes from
    // 1 to 2 and the level from 5 to 3.
    EXPECT_EQ(0, manager.AppendArguments(L"/qb B=\"two words\" A=2"));
    const std::deque<std::wstring> expected = {L"/i", L"pkg.msi", L"A=1", L"/qb", L"B=two words", L"A=2"};
    EXPECT_EQ(expected, args);
    EXPECT_EQ(3, manager.Settings().uiLevel);
    EXPECT_EQ(L"two words", manager.Settings().GetProperty(L"B"));
    EXPECT_EQ(L"2", manager.Settings().GetProperty(L"A"));
}

TEST(ExternalUiManagerTest, InitResetsTheSwitches) {
    // Moves the switches away from their defaults first; otherwise the checks after Init would
    // pass without any reset.
    std::deque<std::wstring> args = {L"/x", L"pkg.msi", L"/qn", L"/passive", L"/norestart", L"/l*v", L"x.log",
                                     L"/fvomus", L"pkg.msi", L"/n", L"{01234567-89AB-CDEF-0123-456789ABCDEF}",
                                     L"/uithread", L"/no_ini", L"P=1"};
    ExternalUiManager manager(args);
    ASSERT_EQ(0u, manager.ParseCommandLine());
    std::deque<std::wstring> later = {L"/i", L"other.msi"};
    // Init takes the new queue but does not parse it, which is why packagePath is still pkg.msi
    // below and not other.msi.
    manager.Init(nullptr, later);
    const SessionSettings& s = manager.Settings();
    EXPECT_EQ(5, s.uiLevel);
    EXPECT_FALSE(s.passive || s.noRestart || s.instance || s.uiThread || s.noIni);
    EXPECT_EQ(0u, s.logModes);
    EXPECT_EQ(0u, s.repairModes);
    // The settings keep the address of the caller's queue, not a copy, so that queue has to live
    // as long as they are used.
    EXPECT_EQ(&later, s.arguments);
    // Texts and properties stay until the next parse replaces them.
    EXPECT_EQ(L"pkg.msi", s.packagePath);
    EXPECT_EQ(L"1", s.GetProperty(L"P"));
}

TEST(ExternalUiManagerTest, FormatErrorText) {
    // Three codes have fixed texts of their own; other codes, such as 1633, get the text Windows
    // has for them.
    EXPECT_EQ(L"Invalid command line", ExternalUiManager::FormatErrorText(0xE0000001));
    EXPECT_EQ(L"Unable to init windows application", ExternalUiManager::FormatErrorText(0xE0000002));
    EXPECT_EQ(L"Internal error", ExternalUiManager::FormatErrorText(0xE0000003));
    EXPECT_EQ(GetWindowsErrorText(1633), ExternalUiManager::FormatErrorText(1633));
    // Without this, the comparison above would also hold if both texts were empty.
    EXPECT_FALSE(ExternalUiManager::FormatErrorText(1633).empty());
}

TEST(ExternalUiManagerTest, PackagePlatformFits) {
    struct Case {
        uint16_t native;
        uint16_t package;
        bool fits;
    };
    // The codes have to match, with one exception: an Intel package (0) also fits AMD64. IA64 and
    // ARM do not take Intel packages, and the unknown architecture 0xFFFF does not fit.
    const Case cases[] = {
        {PROCESSOR_ARCHITECTURE_INTEL, 0, true},  {PROCESSOR_ARCHITECTURE_INTEL, 9, false},
        {PROCESSOR_ARCHITECTURE_INTEL, 6, false}, {PROCESSOR_ARCHITECTURE_AMD64, 0, true},
        {PROCESSOR_ARCHITECTURE_AMD64, 9, true},  {PROCESSOR_ARCHITECTURE_AMD64, 6, false},
        {PROCESSOR_ARCHITECTURE_IA64, 6, true},   {PROCESSOR_ARCHITECTURE_IA64, 0, false},
        {PROCESSOR_ARCHITECTURE_ARM, 0, false},   {PROCESSOR_ARCHITECTURE_AMD64, 0xFFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fits, PackagePlatformFits(c.native, c.package)) << c.native << " " << c.package;
}
