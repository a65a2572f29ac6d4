// Whole in-process installations of a package whose progress dialog shows
// one bar for the whole run: the 64-bit progress that the install monitor
// publishes, in both thread modes of the run, also when its estimate ends
// only after the installation has begun. The bar lives on the UI thread and
// is updated through SendMessage from whichever thread publishes; last, the
// monitor's publishing against a bar whose thread enters the monitor.
#include "stubs/setup/eventsystem/InstallMonitor.h"

#include <windows.h>
#include <commctrl.h>
#include <msi.h>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Holders.h"
#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/WaitServingMessages.h"

namespace {

const wchar_t kProductCode[] = L"{4E8B2A17-6C3D-4F59-A0B1-2C3D4E5F6A79}";
const wchar_t kRegistryKey[] = L"Software\\TwTests\\InstallMonitorRunTest";
const wchar_t kInstallFolder[] = L"TwMonitorRun";
const wchar_t kDialogTitle[] = L"Installing Monitor Run";
constexpr DWORD kRunLimit = 120000;
// The longest the estimate is held back when the run never reaches the
// action that lets it go.
constexpr DWORD kHoldLimit = 30000;

struct PackageFile {
    const wchar_t* name;
    DWORD size;
};
const PackageFile kFiles[] = {{L"a.bin", 2048}, {L"b.bin", 4096}, {L"c.bin", 1000}};

bool WriteSizedFile(const std::wstring& path, DWORD size) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return false;
    std::vector<char> bytes(size, 'x');
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), size, &written, nullptr) && written == size;
}

// Three files of 2048, 4096 and 1000 bytes in one component, a registry
// value, Error rows 8, 14 and 15 (without them no action-log events come),
// ActionText rows and a modeless ProgressDlg at 1280 with a ProgressBar
// "Bar" (mapped to TwGlobalProgress when globalBar) and a Text showing the
// action. The sources lie uncompressed beside the package.
void BuildProgressPackage(const std::wstring& path, bool globalBar) {
    const std::wstring sources = path.substr(0, path.find_last_of(L'\\')) + L"\\" + kInstallFolder;
    CreateDirectoryW(sources.c_str(), nullptr);
    for (const PackageFile& file : kFiles)
        ASSERT_TRUE(WriteSizedFile(sources + L"\\" + file.name, file.size)) << file.name;

    TestPackageBuilder p(path);
    ASSERT_TRUE(p.AddMinimalPackage(kProductCode));
    // Word count 0: long names, files uncompressed.
    ASSERT_TRUE(p.SetSummary(L"Intel;1033", L"{2A7C4E19-5B3D-4A6F-8C1E-9D0F1A2B3C4E}", 200, 0));
    ASSERT_TRUE(p.SetProperty(L"ProductName", L"Monitor Run"));
    ASSERT_TRUE(p.SetProperty(L"TW_LSTMSI", L"1"));
    ASSERT_TRUE(p.SetProperty(L"DefaultUIFont", L"DlgFont"));
    ASSERT_TRUE(p.AddTextStyle(L"DlgFont", L"Tahoma", 8));
    ASSERT_TRUE(p.Execute(L"UPDATE `Directory` SET `DefaultDir` = ? WHERE `Directory` = 'INSTALLDIR'",
                          {kInstallFolder}));
    // Own component id: other tests' packages share MainComp's.
    ASSERT_TRUE(p.Execute(L"UPDATE `Component` SET `ComponentId` = ? WHERE `Component` = 'MainComp'",
                          {L"{5F9C3B28-7D4E-4A6B-B1C2-3D4E5F6A7B80}"}));
    ASSERT_TRUE(p.Execute(L"CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
                          L"`FileName` CHAR(255) NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), "
                          L"`Language` CHAR(20), `Attributes` SHORT, `Sequence` SHORT NOT NULL PRIMARY KEY `File`)"));
    ASSERT_TRUE(p.Execute(L"CREATE TABLE `Media` (`DiskId` SHORT NOT NULL, `LastSequence` SHORT NOT NULL, "
                          L"`DiskPrompt` CHAR(64) LOCALIZABLE, `Cabinet` CHAR(255), `VolumeLabel` CHAR(32), "
                          L"`Source` CHAR(72) PRIMARY KEY `DiskId`)"));
    ASSERT_TRUE(p.Insert(L"Media", {L"DiskId", L"LastSequence"}, {1, 3}));
    int sequence = 1;
    for (const PackageFile& file : kFiles)
        ASSERT_TRUE(p.Insert(L"File", {L"File", L"Component_", L"FileName", L"FileSize", L"Sequence"},
                             {file.name, L"MainComp", file.name, static_cast<int>(file.size), sequence++}));
    ASSERT_TRUE(p.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"RemoveFiles", 3500}));
    ASSERT_TRUE(p.Insert(L"InstallExecuteSequence", {L"Action", L"Sequence"}, {L"InstallFiles", 4000}));
    ASSERT_TRUE(p.AddRegistryValue(kRegistryKey, L"Installed", L"yes"));

    ASSERT_TRUE(p.Insert(L"Error", {L"Error", L"Message"}, {8, L"Action [Time]: [1]. [2]"}));
    ASSERT_TRUE(p.Insert(L"Error", {L"Error", L"Message"}, {14, L"Action start [Time]: [1]."}));
    ASSERT_TRUE(p.Insert(L"Error", {L"Error", L"Message"}, {15, L"Action ended [Time]: [1]. Return value [2]."}));
    ASSERT_TRUE(p.Execute(L"CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(64) "
                          L"LOCALIZABLE, `Template` CHAR(128) LOCALIZABLE PRIMARY KEY `Action`)"));
    ASSERT_TRUE(p.Insert(L"ActionText", {L"Action", L"Description", L"Template"},
                         {L"InstallFiles", L"Copying new files", L"File: [1],  Directory: [9],  Size: [6]"}));
    ASSERT_TRUE(p.Insert(L"ActionText", {L"Action", L"Description", L"Template"},
                         {L"WriteRegistryValues", L"Writing system registry values", L"Key: [1], Name: [2]"}));

    TestDialogRow dialog;
    dialog.dialog = L"ProgressDlg";
    dialog.width = 370;
    dialog.height = 120;
    dialog.attributes = 1;  // Visible, modeless: the sequence goes on while it shows
    dialog.title = L"Installing [ProductName]";
    dialog.controlFirst = L"Action";
    ASSERT_TRUE(p.AddDialog(dialog));
    TestControlRow text;
    text.dialog = L"ProgressDlg";
    text.control = L"Action";
    text.type = L"Text";
    text.x = 20;
    text.y = 30;
    text.width = 330;
    text.height = 15;
    text.next = L"Bar";
    ASSERT_TRUE(p.AddControl(text));
    TestControlRow bar = text;
    bar.control = L"Bar";
    bar.type = L"ProgressBar";
    bar.y = 60;
    bar.height = 12;
    bar.next = L"Action";
    ASSERT_TRUE(p.AddControl(bar));
    ASSERT_TRUE(p.AddEventMapping(L"ProgressDlg", L"Action", L"ActionText", L"Text"));
    if (globalBar) {
        ASSERT_TRUE(p.Execute(L"CREATE TABLE `TW_EventMappingEx` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) "
                              L"NOT NULL, `Event` CHAR(50) NOT NULL, `Attribute` CHAR(50) NOT NULL PRIMARY KEY "
                              L"`Dialog_`, `Control_`, `Event`)"));
        ASSERT_TRUE(p.Insert(L"TW_EventMappingEx", {L"Dialog_", L"Control_", L"Event", L"Attribute"},
                             {L"ProgressDlg", L"Bar", L"TwGlobalProgress", L"Progress"}));
    }
    ASSERT_TRUE(p.AddUiSequenceAction(L"ProgressDlg", 1280));
    ASSERT_TRUE(p.Finish());
}

uint64_t Join64(const Event& event) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(event.Param1)) << 32) | static_cast<uint32_t>(event.Param2);
}

HWND FindProgressDialog() { return FindWindowW(nullptr, kDialogTitle); }

BOOL CALLBACK NoteBar(HWND child, LPARAM result) {
    wchar_t name[64] = L"";
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, PROGRESS_CLASSW) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(result) = child;
    return FALSE;
}

HWND FindBar(HWND dialog) {
    HWND found = nullptr;
    if (dialog)
        EnumChildWindows(dialog, &NoteBar, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the run published, in order, from any thread: the action starts, the
// dialogs asked for and the 64-bit progress. An optional action runs per
// event after it is recorded, outside the recorder's lock.
class RunRecorder : public EventSubscriber {
public:
    struct Record {
        EventId id;
        std::wstring action;
        uint64_t value;
        DWORD thread;
    };

    bool OnEvent(const Event& event) override {
        std::function<void(const Event&)> action;
        {
            std::lock_guard<std::mutex> guard(lock_);
            records_.push_back({event.Id, event.Arg1, Join64(event), GetCurrentThreadId()});
            action = action_;
        }
        if (action)
            action(event);
        return false;
    }
    std::wstring GetName() const override { return L"RunRecorder"; }

    void SetAction(std::function<void(const Event&)> action) {
        std::lock_guard<std::mutex> guard(lock_);
        action_ = std::move(action);
    }
    std::vector<Record> GetRecords() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }

protected:
    const EventId* GetEventIds() const override {
        static const EventId kIds[] = {EventIds::ShowDialog,         EventIds::ActionStarted,
                                       EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition,
                                       EventIds::GlobalProgressEnd,   0};
        return kIds;
    }

private:
    mutable std::mutex lock_;
    std::function<void(const Event&)> action_;
    std::vector<Record> records_;
};

// The run with the recorder on its dispatcher. With a hold, the manager
// starts a monitor of its own when ProgressDlg shows (as the session's
// handler does for a TwGlobalProgress mapping) whose estimate waits before
// it is adopted until the hold event is set.
class MonitoredRunManager : public ExternalUiManager {
public:
    MonitoredRunManager(std::deque<std::wstring>& arguments, RunRecorder& recorder, HANDLE hold)
        : ExternalUiManager(arguments), recorder_(recorder), hold_(hold) {}

    // On the installer thread, from the recorder's action; nothing without
    // a hold or when the monitor exists.
    void StartHeldMonitor() {
        if (monitor_ || !hold_)
            return;
        HANDLE hold = hold_;
        bool* ran = &holdRan_;
        monitor_ = std::make_unique<InstallMonitor>(session_, dispatcher_, 1280, [hold, ran] {
            *ran = true;
            WaitForSingleObject(hold, kHoldLimit);
        });
        ASSERT_TRUE(monitor_->Start());
        monitor_->Subscribe(dispatcher_);
    }
    bool HoldRan() const { return holdRan_; }

protected:
    void OnRunAssembled(EventDispatcher& dispatcher, MsiDbSupport& db) override {
        dispatcher_ = &dispatcher;
        session_ = db.GetSessionHandle();
        recorder_.Subscribe(&dispatcher);
    }
    void OnRunEnding(EventDispatcher& dispatcher) override {
        recorder_.Unsubscribe(&dispatcher);
        if (monitor_) {
            monitor_->Unsubscribe(&dispatcher);
            monitor_->Stop();
            monitor_.reset();
        }
    }

private:
    RunRecorder& recorder_;
    HANDLE hold_;
    EventDispatcher* dispatcher_ = nullptr;
    MSIHANDLE session_ = 0;
    std::unique_ptr<InstallMonitor> monitor_;
    bool holdRan_ = false;
};

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// Runs body on a helper thread; false when it did not end within the limit.
bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

int WINAPI NoBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    ADD_FAILURE() << "a message box: " << std::string(text, text + wcslen(text));
    return IDOK;
}

// The bar as the UI thread answers at the end of the run.
struct BarState {
    bool found = false;
    bool shown = false;
    DWORD thread = 0;
    int32_t position = -1;
    int32_t maximum = -1;
};

class InstallMonitorRunTest : public ::testing::Test {
protected:
    InstallMonitorRunTest() : seams_(BoxSeams()) {}
    void TearDown() override { Uninstall(); }

    static InstallerUiSeams BoxSeams() {
        InstallerUiSeams seams = RealInstallerUiSeams();
        seams.messageBox = &NoBox;
        return seams;
    }
    static void Uninstall() {
        if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN)
            return;
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // One installation of a fresh package in the thread mode given; with
    // held, the estimate waits until the installer announces InstallFiles.
    // Returns the run's result (or -12345 when it hangs), and fills the
    // records, the bar's end state and whether the hold ran.
    int32_t RunInstall(bool uiThread, bool held, const std::wstring& shotName) {
        ScratchFolder folder;
        const std::wstring package = folder.File(L"progress.msi");
        BuildProgressPackage(package, !held);
        if (::testing::Test::HasFatalFailure())
            return -1;
        std::deque<std::wstring> args = {L"/i", package};
        if (uiThread)
            args.push_back(L"/uithread");

        ScopedHandle hold(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        RunRecorder recorder;
        MonitoredRunManager manager(args, recorder, held ? hold.Get() : nullptr);
        bar_ = BarState();
        // Found once the bridge has shown the dialog.
        HWND dialog = nullptr;
        HWND bar = nullptr;
        recorder.SetAction([&](const Event& event) {
            switch (event.Id) {
            case EventIds::ShowDialog:
                if (event.Arg1 == L"ProgressDlg") {
                    dialog = FindProgressDialog();
                    bar = FindBar(dialog);
                    manager.StartHeldMonitor();
                }
                break;
            case EventIds::ActionStarted:
                if (event.Arg1 == L"InstallFiles")
                    SetEvent(hold.Get());
                break;
            case EventIds::GlobalProgressTotal:
            case EventIds::GlobalProgressPosition: {
                // A held run's bar has no mapping: this plays its handler.
                if (!held)
                    break;
                const LPARAM value = static_cast<LPARAM>(Join64(event));
                if (event.Id == EventIds::GlobalProgressTotal)
                    SendMessageW(bar, PBM_SETRANGE32, 0, value);
                else
                    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
                break;
            }
            case EventIds::GlobalProgressEnd: {
                // The dialog still shows: the bar answers from its thread.
                bar_.found = bar != nullptr;
                bar_.shown = IsWindow(bar) != FALSE;
                bar_.thread = GetWindowThreadProcessId(bar, nullptr);
                bar_.position = static_cast<int32_t>(SendMessageW(bar, PBM_GETPOS, 0, 0));
                bar_.maximum = static_cast<int32_t>(SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
                if (!shotName.empty() && bar_.shown)
                    shots_.push_back(SaveWindowPng(dialog, shotName));
                break;
            }
            default:
                break;
            }
        });

        int32_t result = -12345;
        EXPECT_TRUE(EndsWithin(kRunLimit, [&] {
            manager.Init(nullptr, args);
            result = manager.Execute();
        })) << "the run hangs";
        records_ = recorder.GetRecords();
        holdRan_ = manager.HoldRan();
        return result;
    }

    // 5041 once before any 5042, 5042 rising strictly up to the total, 5043
    // once and last of the three. Returns the total.
    uint64_t CheckProgressOrder() {
        size_t totals = 0;
        size_t ends = 0;
        uint64_t total = 0;
        uint64_t last = 0;
        size_t positions = 0;
        for (const RunRecorder::Record& record : records_) {
            switch (record.id) {
            case EventIds::GlobalProgressTotal:
                ++totals;
                total = record.value;
                EXPECT_EQ(0u, positions) << "5041 after a 5042";
                break;
            case EventIds::GlobalProgressPosition:
                EXPECT_EQ(1u, totals) << "5042 without one 5041 before it";
                EXPECT_GT(record.value, last) << "position " << positions;
                EXPECT_LE(record.value, total);
                EXPECT_EQ(0u, ends) << "5042 after 5043";
                last = record.value;
                ++positions;
                break;
            case EventIds::GlobalProgressEnd:
                ++ends;
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(1u, totals);
        EXPECT_EQ(1u, ends);
        EXPECT_GT(total, 0u);
        EXPECT_GE(positions, 2u);
        EXPECT_EQ(total, last) << "the position ends at the total";
        return total;
    }

    size_t IndexOf(EventId id, const wchar_t* action = nullptr) const {
        for (size_t i = 0; i < records_.size(); ++i) {
            if (records_[i].id == id && (!action || records_[i].action == action))
                return i;
        }
        return records_.size();
    }

    ScopedInstallerUiSeams seams_;
    ScopedExecutePhaseSeams executeSeams_{SetupExeSeams()};
    std::vector<RunRecorder::Record> records_;
    BarState bar_;
    bool holdRan_ = false;
    std::vector<std::wstring> shots_;
};

const struct {
    bool uiThread;
    const wchar_t* name;
} kThreadModes[] = {{false, L"two threads"}, {true, L"/uithread"}};

}  // namespace

TEST_F(InstallMonitorRunTest, TheBarFollowsOneRisingPositionToTheTotal) {
    for (const auto& mode : kThreadModes) {
        SCOPED_TRACE(std::string(mode.name, mode.name + wcslen(mode.name)));
        const std::wstring shot = mode.uiThread ? L"InstallMonitorRun-uithread" : L"InstallMonitorRun-twothreads";
        ASSERT_EQ(0, RunInstall(mode.uiThread, false, shot));
        const uint64_t total = CheckProgressOrder();
        ASSERT_TRUE(bar_.found);
        EXPECT_TRUE(bar_.shown) << "5043 came after the dialog had gone";
        // Published elsewhere, shown by the bar's own thread.
        for (const RunRecorder::Record& record : records_)
            EXPECT_NE(bar_.thread, record.thread) << record.id;
        ASSERT_LT(total, uint64_t(1) << 31) << "the bar's values are not shifted";
        EXPECT_EQ(static_cast<int32_t>(total), bar_.maximum);
        EXPECT_EQ(static_cast<int32_t>(total), bar_.position);
        ASSERT_FALSE(shots_.empty());
        EXPECT_FALSE(shots_.back().empty()) << "no picture of the dialog";
        shots_.clear();
        Uninstall();
    }
}

TEST_F(InstallMonitorRunTest, AnEstimateHeldBackReplaysTheRunSoFarInOrder) {
    for (const auto& mode : kThreadModes) {
        SCOPED_TRACE(std::string(mode.name, mode.name + wcslen(mode.name)));
        ASSERT_EQ(0, RunInstall(mode.uiThread, true, std::wstring()));
        EXPECT_TRUE(holdRan_);
        const uint64_t total = CheckProgressOrder();
        // Nothing came before the hold ended: the actions up to InstallFiles
        // were queued and replayed.
        EXPECT_GT(IndexOf(EventIds::GlobalProgressTotal), IndexOf(EventIds::ActionStarted, L"InstallFiles"));
        ASSERT_TRUE(bar_.found);
        EXPECT_TRUE(bar_.shown) << "5043 came after the dialog had gone";
        EXPECT_EQ(static_cast<int32_t>(total), bar_.position);
        Uninstall();
    }
}

namespace {

// A thread with a window that, once told to, publishes one event into the
// monitor and then serves its messages until told to end.
struct WindowThread {
    EventDispatcher* dispatcher = nullptr;
    ScopedHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle end{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HWND window = nullptr;
    bool published = false;

    static DWORD WINAPI Run(void* argument) {
        auto* self = static_cast<WindowThread*>(argument);
        self->window = CreateWindowExW(0, L"STATIC", L"bar", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SetEvent(self->ready.Get());
        HANDLE go = self->go.Get();
        WaitServingMessages(&go, 1, INFINITE);
        // No message is served between here and the end of the publication.
        Event ticks(EventIds::TwProgressReport);
        ticks.Param1 = 1;
        self->dispatcher->Publish(ticks);
        self->published = true;
        HANDLE end = self->end.Get();
        WaitServingMessages(&end, 1, INFINITE);
        DestroyWindow(self->window);
        return 0;
    }
};

}  // namespace

// A bar's thread may enter the monitor (publish one of its five events) just
// when the other thread publishes to that bar with SendMessage: the monitor
// holds no lock while its 5041 and 5042 go out, so both go on.
TEST(InstallMonitorPublishingTest, AWindowThreadEnteringTheMonitorWhileItPublishesToThatWindow) {
    RecordingDispatcher dispatcher;
    InstallMonitor monitor(0, &dispatcher, 1280);
    monitor.Subscribe(&dispatcher);
    WindowThread windowThread;
    windowThread.dispatcher = &dispatcher;
    ScopedHandle thread(StartThread(&WindowThread::Run, &windowThread));
    ASSERT_TRUE(thread);
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(windowThread.ready.Get(), 10000));

    // The bar's handler: tells the window thread to enter the monitor, then
    // updates the window.
    bool answered = true;
    EventIdRecorder bar(dispatcher, {EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition});
    bar.onEvent = [&](const Event& event) {
        SetEvent(windowThread.go.Get());
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(windowThread.window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result))
            answered = false;
        return true;
    };
    // Queued before the estimate; published when it is adopted, here as on
    // the estimate thread.
    monitor.OnEvent(Event(EventIds::ActionStarted, L"A"));
    auto root = std::make_unique<ProgressRangeNode>(L"INSTALL");
    root->SetFirstChild(std::make_unique<ProgressRangeNode>(L"A"))->AddRange(100, true);
    monitor.AdoptEstimate(std::move(root));

    EXPECT_TRUE(answered) << "the window's thread waited for the monitor's lock";
    SetEvent(windowThread.end.Get());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread.Get(), 20000));
    EXPECT_TRUE(windowThread.published);
    ASSERT_EQ(1u, bar.events.size());
    EXPECT_EQ(EventIds::GlobalProgressTotal, bar.events[0].Id);
    monitor.Unsubscribe(&dispatcher);
}
