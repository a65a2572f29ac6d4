// The UI process's side of the execute phase over a real session, with the
// start of the execute process replaced: what is started and how, and how the
// pipe's server ends when its child misbehaves.
#include "stubs/setup/eventsystem/MsiInstaller.h"

#include <gtest/gtest.h>
#include <msi.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Printf.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/ExecutePhaseSeams.h"
#include "stubs/setup/eventsystem/MsiAdvertiseInstaller.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/UiPipeChannel.h"
#include "stubs/setup/eventsystem/WiCallBackHandler.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

enum class ChildKind {
    StartFails,     // the start reports ERROR_FILE_NOT_FOUND
    ExitsAtOnce,    // a real process that never connects
    LostMidwayHere  // this process plays the child and drops the pipe mid-exchange
};

// The kind is what a test asks of the fakes; the other fields are what they saw, apart from the
// thread that plays the child.
struct LaunchRecord {
    ChildKind kind = ChildKind::StartFails;
    int starts = 0;
    std::wstring application;
    std::wstring commandLine;
    std::vector<std::wstring> verbs;
    std::wstring parameters;
    // Assigning to or destroying a std::thread that is still joinable ends the program, so it has
    // to be joined before another start and before the process ends.
    std::thread client;
};

// The seams are plain functions, so the record is static and outlives each test. The fixture's
// constructor resets the kind, the count and the verbs; the texts keep the values of the last
// call.
LaunchRecord& Record() {
    static LaunchRecord record;
    return record;
}

// The blank in the path makes the quoting of the command line visible.
std::wstring FakeProgram() { return L"C:\\fake dir\\setup.exe"; }
// Fixed, so that the elevation decisions do not depend on the machine the tests run on.
bool ElevationExists() { return true; }

BOOL WINAPI FakeCreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                              LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                              LPPROCESS_INFORMATION info) {
    LaunchRecord& record = Record();
    ++record.starts;
    record.application = application ? application : L"";
    record.commandLine = commandLine ? commandLine : L"";
    switch (record.kind) {
    case ChildKind::StartFails:
        // The installer hands this error on, so a test can recognise a plain start by the result
        // of ExecuteAction.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    case ChildKind::ExitsAtOnce: {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // An array rather than a literal, because CreateProcessW may write to its command line.
        wchar_t line[] = L"cmd.exe /c exit 0";
        return CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, info);
    }
    case ChildKind::LostMidwayHere:
        // GetCurrentProcess gives a pseudo handle; the duplicate is a real one that the caller can
        // wait on and close. This process does not end during the test, so the server can learn of
        // the loss only from the pipe, not from the process handle.
        DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &info->hProcess, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        info->hThread = nullptr;
        info->dwProcessId = GetCurrentProcessId();
        // On a thread of its own, because this function has to return before the installer can
        // serve the pipe.
        record.client = std::thread([] {
            UiPipeChannel client;
            // Up to 100 attempts 20 ms apart, about two seconds, in case the server is not ready
            // to be connected to yet.
            for (int attempt = 0; attempt < 100 && !client.Open(false, WFormat(L"%lu", GetCurrentProcessId()));
                 ++attempt)
                Sleep(20);
            // One message type, then the "process" is gone.
            client.Transact(L"167772160");
            client.Shutdown();
        });
        return TRUE;
    }
    return FALSE;
}

// Behaves like a user who declines the elevation prompt: ERROR_CANCELLED and no process. The verbs
// are collected, so a test can count how often the user was asked.
BOOL WINAPI RefusedElevation(SHELLEXECUTEINFOW* info) {
    Record().verbs.push_back(info->lpVerb ? info->lpVerb : L"");
    Record().parameters = info->lpParameters ? info->lpParameters : L"";
    info->hProcess = nullptr;
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

ExecutePhaseSeams FakeSeams() {
    return ExecutePhaseSeams{&FakeProgram, &FakeCreateProcess, &RefusedElevation, &ElevationExists};
}

class ExecutePhaseLaunchTest : public ::testing::Test {
protected:
    ExecutePhaseLaunchTest() : seams_(FakeSeams()) {
        LaunchRecord& record = Record();
        record.kind = ChildKind::StartFails;
        record.starts = 0;
        record.verbs.clear();
        dispatcher_.LoadEventNames();
    }
    ~ExecutePhaseLaunchTest() override {
        // After the join the installer is detached from the database support, because db_ is
        // declared after installer_ and is therefore destroyed before it.
        if (Record().client.joinable())
            Record().client.join();
        if (installer_) {
            installer_->SetDbSupport(nullptr);
            installer_->SetCallback(nullptr);
        }
    }

    // Opens the session of a minimal package with the extra properties; the
    // UI phase's CostFinalize has run.
    // wordCount: the summary's word count (0: the builder's).
    MsiInstaller& Open(const std::vector<std::pair<std::wstring, std::wstring>>& properties, int wordCount = 0) {
        // Tests with several cases call Open repeatedly. The old database support works on the old
        // installer's session, so it goes first.
        db_.reset();
        installer_.reset();
        // A new name per call, launch1.msi, launch2.msi and so on, so no call writes over a
        // package used earlier.
        const std::wstring path = folder_.File(WFormat(L"launch%d.msi", ++packages_));
        {
            TestPackageBuilder builder(path);
            EXPECT_TRUE(builder.AddMinimalPackage());
            for (const auto& p : properties)
                EXPECT_TRUE(builder.SetProperty(p.first, p.second));
            if (wordCount != 0) {
                EXPECT_TRUE(builder.SetSummary(L"Intel;1033", L"{6C0D9A11-2D5B-4E1C-9F0A-1B2C3D4E5F60}", 200, wordCount));
            }
            EXPECT_TRUE(builder.Finish());
        }
        settings_ = std::make_unique<SessionSettings>();
        settings_->packagePath = path;
        arguments_ = {L"/i", path, L"MYPROP=1"};
        // The settings keep a pointer to the fixture's list, so a test can still change the
        // arguments after Open.
        settings_->arguments = &arguments_;
        settings_->SetProperty(L"MYPROP", L"1");
        installer_ = std::make_unique<MsiInstaller>(settings_.get(), &extractionFolder_, nullptr, nullptr,
                                                    L"InstallUISequence");
        installer_->SetDispatcher(&dispatcher_);
        installer_->SetCallback(&callback_);
        // Must come before GetSession, whose handle the database support and the costing below
        // need.
        EXPECT_TRUE(installer_->Initialize(false));
        const MSIHANDLE session = installer_->GetSession();
        db_ = std::make_unique<MsiDbSupportImpl>(session, MsiGetActiveDatabase(session));
        installer_->SetDbSupport(db_.get());
        MsiSetPropertyW(session, L"MYPROP", L"1");
        // Windows Installer requires this order, and the features' install states can be relied on
        // only after CostFinalize.
        for (const wchar_t* action : {L"CostInitialize", L"FileCost", L"CostFinalize"})
            EXPECT_EQ(0u, MsiDoActionW(session, action));
        return *installer_;
    }

    // Declared first, so the fakes are in place before the other members are built and are removed
    // only after the installer is gone.
    ScopedExecutePhaseSeams seams_;
    ScratchFolder folder_;
    EventDispatcher dispatcher_;
    WiCallBackHandler callback_{&dispatcher_, nullptr};
    std::unique_ptr<SessionSettings> settings_;
    std::deque<std::wstring> arguments_;
    std::unique_ptr<MsiInstaller> installer_;
    std::unique_ptr<MsiDbSupportImpl> db_;
    int packages_ = 0;
    std::wstring extractionFolder_ = L"C:\\temp\\extracted";
};

TEST_F(ExecutePhaseLaunchTest, StartsThisProgramWithTheForwardedCommandLine) {
    MsiInstaller& installer = Open({});
    // The fake start fails after recording its arguments, which is all that is needed to look at
    // the command line.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, installer.ExecuteAction());
    const LaunchRecord& record = Record();
    EXPECT_EQ(1, record.starts);
    EXPECT_EQ(L"C:\\fake dir\\setup.exe", record.application);
    const std::wstring pid = WFormat(L"%lu", GetCurrentProcessId());
    EXPECT_EQ(0u, record.commandLine.find(L"\"C:\\fake dir\\setup.exe\" /i ")) << record.commandLine;
    // In process 1234 these are CLIENTPROCESSID="1234" and CHAINERUIPROCESSID="1234Chainer". They
    // are searched one by one, so their order is left open.
    for (const std::wstring& part :
         {L"CLIENTPROCESSID=\"" + pid + L"\"", L"CHAINERUIPROCESSID=\"" + pid + L"Chainer\"",
          std::wstring(L"SECONDSEQUENCE=\"1\""), std::wstring(L"ADDLOCAL=\"Main\""), std::wstring(L"MYPROP=\"1\"")})
        EXPECT_NE(std::wstring::npos, record.commandLine.find(part)) << part << " in " << record.commandLine;
    // The command line's assignment is forwarded, not repeated as it was.
    EXPECT_EQ(std::wstring::npos, record.commandLine.find(L"MYPROP=1 ")) << record.commandLine;
    // Without ALLUSERS the install is per user and takes the plain start.
    EXPECT_TRUE(record.verbs.empty());
}

// A basic or silent run driven by the setup program passes its own
// arguments through as they were given, plus the ids and the session's
// per-machine choice and transforms.
TEST_F(ExecutePhaseLaunchTest, ReducedUiRunPassesItsArgumentsThrough) {
    MsiInstaller& installer = Open({{L"ALLUSERS", L"1"}});
    settings_->setupReducedUi = true;
    // One argument for each quoting case: a value with a blank is put in quotes behind the equals
    // sign, an empty one stays bare, and quotes inside a value are doubled and the whole is
    // quoted, which turns SAY="hi" into SAY="""hi""".
    arguments_ = {L"/i", settings_->packagePath, L"/qb", L"PROP=two words", L"EMPTY=", L"SAY=\"hi\""};
    MsiSetPropertyW(installer.GetSession(), L"TRANSFORMS", L"a b.mst");
    // The system account is never elevated: the start is the plain one.
    MsiSetPropertyW(installer.GetSession(), L"LogonUser", L"SYSTEM");
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, installer.ExecuteAction());
    const std::wstring pid = WFormat(L"%lu", GetCurrentProcessId());
    // Compared as a whole, which also fixes the order: the given arguments first, then the two
    // ids, then the choices taken from the session.
    const std::wstring expected = L"\"C:\\fake dir\\setup.exe\" /i " + settings_->packagePath +
                                  L" /qb PROP=\"two words\" EMPTY= SAY=\"\"\"hi\"\"\" CLIENTPROCESSID=" + pid +
                                  L" CHAINERUIPROCESSID=" + pid + L"Chainer ALLUSERS=1 TRANSFORMS=\"a b.mst\"";
    EXPECT_EQ(expected, Record().commandLine);
}

TEST_F(ExecutePhaseLaunchTest, MisbehavingChildrenEndTheServeWith1603) {
    const struct {
        const char* label;
        ChildKind kind;
    } cases[] = {
        {"exits before it connects", ChildKind::ExitsAtOnce},
        {"lost in the middle of an exchange", ChildKind::LostMidwayHere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MsiInstaller& installer = Open({});
        Record().kind = c.kind;
        // A lost child has to be noticed at once, not by running into a long timeout. The unsigned
        // difference stays right even if the tick count wraps in between.
        const DWORD start = GetTickCount();
        EXPECT_EQ(ERROR_INSTALL_FAILURE, installer.ExecuteAction());
        EXPECT_LT(GetTickCount() - start, 2000u);
        EXPECT_EQ(1, Record().starts);
        // The record is shared by the cases, and its thread must be finished before another one
        // could be assigned to it.
        if (Record().client.joinable())
            Record().client.join();
        Record().starts = 0;
    }
}

TEST_F(ExecutePhaseLaunchTest, PipeNameHeldByAnotherServerStartsNothing) {
    MsiInstaller& installer = Open({});
    // Takes the server's end under the very name ExecuteAction is going to use. The pipe is opened
    // before the process is started, so the phase fails without a start.
    UiPipeChannel squatter;
    ASSERT_TRUE(squatter.Open(true, WFormat(L"%lu", GetCurrentProcessId())));
    EXPECT_EQ(ERROR_INSTALL_FAILURE, installer.ExecuteAction());
    EXPECT_EQ(0, Record().starts);
}

TEST_F(ExecutePhaseLaunchTest, ElevationDecisions) {
    const struct {
        const char* label;
        std::vector<std::pair<std::wstring, std::wstring>> properties;
        // Zero keeps the builder's own word count. The last two cases have the same properties and
        // differ only here: 2 | 8 is 10 and has bit 8 set, 2 has not, so the bit outweighs
        // TwAlwaysAdmin.
        int wordCount;
        const wchar_t* logonUser;  // null: the session's own
        bool elevated;
        // Shows which way was taken: a refused elevation ends in ERROR_INSTALL_USEREXIT, a plain
        // start in the fake's ERROR_FILE_NOT_FOUND.
        int32_t result;
    } cases[] = {
        {"per user", {}, 0, nullptr, false, ERROR_FILE_NOT_FOUND},
        {"per machine, refused, may not go back", {{L"ALLUSERS", L"1"}, {L"TwExitNoElevation", L"1"}}, 0, nullptr,
         true, ERROR_INSTALL_USEREXIT},
        {"per machine as the system account", {{L"ALLUSERS", L"1"}}, 0, L"SYSTEM", false, ERROR_FILE_NOT_FOUND},
        {"dual mode per machine", {{L"ALLUSERS", L"2"}}, 0, nullptr, true, ERROR_INSTALL_USEREXIT},
        // Word count bit 8: the package needs no elevated privileges.
        {"dual mode per user, summary says no elevation",
         {{L"ALLUSERS", L"2"}, {L"MSIINSTALLPERUSER", L"1"}, {L"TwAlwaysAdmin", L"1"}}, 2 | 8, nullptr, false,
         ERROR_FILE_NOT_FOUND},
        {"dual mode per user, always admin", {{L"ALLUSERS", L"2"}, {L"MSIINSTALLPERUSER", L"1"}, {L"TwAlwaysAdmin", L"1"}},
         2, nullptr, true, ERROR_INSTALL_USEREXIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Record().starts = 0;
        Record().verbs.clear();
        MsiInstaller& installer = Open(c.properties, c.wordCount);
        if (c.logonUser)
            MsiSetPropertyW(installer.GetSession(), L"LogonUser", c.logonUser);
        EXPECT_EQ(c.result, installer.ExecuteAction());
        if (c.elevated) {
            EXPECT_EQ(std::vector<std::wstring>{L"runas"}, Record().verbs);
            // A refused elevation must not fall back to a start without it.
            EXPECT_EQ(0, Record().starts);
        } else {
            EXPECT_TRUE(Record().verbs.empty());
            EXPECT_EQ(1, Record().starts);
        }
    }
}

// Stands for the package's "CancelDlg": the user goes on the first time and
// cancels the second.
class CancelDialog : public EventSubscriber {
public:
    bool OnEvent(const Event& event) override {
        if (event.Arg1 != L"CancelDlg") return false;
        // The count goes up before it is compared: 1 > 1 is false and lets the user go on, 2 > 1
        // is true and cancels.
        return ++shown > 1;
    }
    std::wstring GetName() const override { return L"CancelDialog"; }
    int shown = 0;

protected:
    const EventId* GetEventIds() const override {
        // The list ends with a zero id.
        static const EventId ids[] = {EventIds::WaitForExecuteProcess, 0};
        return ids;
    }
};

TEST_F(ExecutePhaseLaunchTest, RefusedElevationSendsTheUserBackToTheResumeDialog) {
    // TwNoElevationResume names the action at which the sequence is taken up again after a
    // refusal.
    MsiInstaller& installer = Open({{L"ALLUSERS", L"1"},
                                    {L"TW_LSTMSI", L"1"},
                                    {L"TwNoElevationResume", L"CostFinalize"}});
    CancelDialog cancelDialog;
    cancelDialog.Subscribe(&dispatcher_);
    // Run and not ExecuteAction, because going back to an earlier action needs the whole sequence.
    EXPECT_EQ(ERROR_INSTALL_USEREXIT, installer.Run());
    // The dispatcher belongs to the fixture and outlives this local subscriber, so it must not
    // keep a pointer to it.
    cancelDialog.Unsubscribe(&dispatcher_);
    // Refused twice: once going back to CostFinalize, once cancelled there.
    EXPECT_EQ(2, cancelDialog.shown);
    EXPECT_EQ((std::vector<std::wstring>{L"runas", L"runas"}), Record().verbs);
    EXPECT_EQ(0, Record().starts);
}

// A first-time per-machine install that prefers it runs as one quiet elevated
// pass with the FASTOEM arguments, without a pipe.
TEST_F(ExecutePhaseLaunchTest, FastOemPassIsOneElevatedQuietRun) {
    MsiInstaller& installer = Open({{L"ALLUSERS", L"1"},
                                    {L"TwPreferFastOem", L"1"},
                                    {L"TW_INSTALL", L"1"},
                                    {L"APPDIR", L"c:\\Program Files\\App"}});
    // Not started: the user declined.
    EXPECT_EQ(ERROR_INSTALL_USEREXIT, installer.ExecuteAction());
    EXPECT_EQ(0, Record().starts);
    EXPECT_EQ(std::vector<std::wstring>{L"runas"}, Record().verbs);
    const std::wstring& parameters = Record().parameters;
    // The parameters begin with the option itself; unlike the plain start's command line they do
    // not repeat the program.
    EXPECT_EQ(0u, parameters.find(L"/i ")) << parameters;
    EXPECT_NE(std::wstring::npos, parameters.find(L" ARPSIZE=")) << parameters;
    EXPECT_NE(std::wstring::npos,
              parameters.find(L" TwProductCode={5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51} FASTOEM=1 /qn"))
        << parameters;
    // " FASTOEM=1 /qn" is 14 characters long, so this puts it at the very end and, as find returns
    // the first match, makes it the only one.
    EXPECT_EQ(parameters.size() - 14, parameters.find(L" FASTOEM=1 /qn")) << parameters;
}

// A variant without a session of its own still makes its child an execute
// process of the same mode.
TEST_F(ExecutePhaseLaunchTest, AdvertisementStartsAnExecuteProcessOfItsMode) {
    SessionSettings settings;
    settings.action = InstallActionAdvertise;
    settings.packagePath = folder_.File(L"advertised.msi");
    std::deque<std::wstring> arguments = {L"/jm", settings.packagePath};
    // The settings point to this local list, which is declared before the installer and so
    // outlives it.
    settings.arguments = &arguments;
    MsiAdvertiseInstaller installer(&settings, nullptr);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, installer.Run());
    const std::wstring& line = Record().commandLine;
    const std::wstring pid = WFormat(L"%lu", GetCurrentProcessId());
    // The advertise option is passed on with its package, and both ACTION and EXECUTEACTION are
    // set, so the child takes the same mode without a session to read it from.
    for (const std::wstring& part : {L" /jm " + settings.packagePath + L" ", L"CLIENTPROCESSID=\"" + pid + L"\"",
                                     std::wstring(L"ACTION=\"ADVERTISE\""), std::wstring(L"EXECUTEACTION=\"ADVERTISE\"")})
        EXPECT_NE(std::wstring::npos, line.find(part)) << part << " in " << line;
}

class ChainerReports : public EventSubscriber {
public:
    // Keeps the values in the order of the reports; the test reads them as thread ids.
    bool OnEvent(const Event& event) override {
        values.push_back(static_cast<DWORD>(event.Value));
        return true;
    }
    std::wstring GetName() const override { return L"ChainerReports"; }
    std::vector<DWORD> values;

protected:
    const EventId* GetEventIds() const override {
        static const EventId ids[] = {EventIds::ReportChainedPackages, 0};
        return ids;
    }
};

// With chained packages a second pipe is served on a thread of its own,
// announced to the callback, and closed by this process when the execute
// process is done.
TEST_F(ExecutePhaseLaunchTest, ChainedPackagesGetAPipeThreadThatEndsWithTheExecutePhase) {
    MsiInstaller& installer = Open({});
    MSIHANDLE database = MsiGetActiveDatabase(installer.GetSession());
    MSIHANDLE view = 0;
    ASSERT_EQ(0u, MsiDatabaseOpenViewW(database, L"CREATE TABLE `TW_ChainedPackage` (`Package` CHAR(72) NOT NULL "
                                                 L"PRIMARY KEY `Package`)", &view));
    // Opening a view only prepares the statement; it takes effect here.
    MsiViewExecute(view, 0);
    MsiCloseHandle(view);
    ASSERT_EQ(0u, MsiDatabaseOpenViewW(database, L"INSERT INTO `TW_ChainedPackage` (`Package`) VALUES ('second')",
                                       &view));
    MsiViewExecute(view, 0);
    MsiCloseHandle(view);
    // MsiGetActiveDatabase hands out a handle that the caller has to close.
    MsiCloseHandle(database);
    ASSERT_TRUE(installer.HasChainedPackages());

    ChainerReports reports;
    reports.Subscribe(&dispatcher_);
    // This child connects and then drops the main pipe, so the phase fails, and the chainer pipe's
    // thread has to end on that path as well.
    Record().kind = ChildKind::LostMidwayHere;
    EXPECT_EQ(ERROR_INSTALL_FAILURE, installer.ExecuteAction());
    reports.Unsubscribe(&dispatcher_);
    // Two reports: the first carries the id of the serving thread, which is not this one, and the
    // second carries 0 to say that it has ended.
    ASSERT_EQ(2u, reports.values.size());
    EXPECT_NE(0u, reports.values[0]);
    EXPECT_NE(GetCurrentThreadId(), reports.values[0]);
    EXPECT_EQ(0u, reports.values[1]);
    // The chainer pipe is gone again.
    UiPipeChannel probe;
    // Becoming the server under this name shows that the installer no longer holds it.
    EXPECT_TRUE(probe.Open(true, WFormat(L"%luChainer", GetCurrentProcessId())));
}

}  // namespace
