// A control activation through a whole in-process run at full UI: the real
// session, callback and installer walk the UI sequence on the installer
// thread while TestDialogUi shows the package's dialog with small controls
// on its UI thread, and the test clicks them with BM_CLICK from a third
// thread, as a user would.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/ExternalUiManager.h"
#include "stubs/setup/eventsystem/ControlConditions.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventMappings.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/ControlFactory.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/NativeUiBridge.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/support/nativeui/ControlTestSupport.h"
#include "tests/support/nativeui/ImageTestSupport.h"
#include "tests/support/nativeui/TestDialogUi.h"
#include "tests/support/nativeui/TestFlowControls.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"

namespace {

using control_test::WindowText;
using control_test::WindowValue;
using flow_test::TestDialogUi;
using flow_test::TestPushButton;

constexpr DWORD kStepLimit = 15000;
constexpr DWORD kRunLimit = 90000;

// An installable package whose UI sequence shows the modal dialog D1 and
// then runs Marker (AFTER := [X]). D1: a label, the edit Name bound to NAME,
// the text Hint (hidden once P1 is "v"), and two push buttons: Idle without
// ControlEvent rows, and Next with (DoAction A1, 1), (EndDialog Return, 2),
// ([P1] v, 3). A1 is a type-51 action that sets X to "done".
bool BuildFlowPackage(const std::wstring& path) {
    TestPackageBuilder p(path);
    const wchar_t* const none = nullptr;
    bool ok =
        p.Execute(L"CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL LOCALIZABLE PRIMARY KEY `Property`)") &&
        p.Execute(L"CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), `DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)") &&
        p.Execute(L"CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)") &&
        p.Execute(L"CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), `Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) PRIMARY KEY `Component`)") &&
        p.Execute(L"CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Feature_`, `Component_`)") &&
        p.Execute(L"CREATE TABLE `InstallExecuteSequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `InstallUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), `Sequence` SHORT PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `Error` (`Error` SHORT NOT NULL, `Message` CHAR(0) LOCALIZABLE PRIMARY KEY `Error`)") &&
        p.Execute(L"CREATE TABLE `ActionText` (`Action` CHAR(72) NOT NULL, `Description` CHAR(64) LOCALIZABLE, `Template` CHAR(128) LOCALIZABLE PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)") &&
        p.Execute(L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)") &&
        p.Execute(L"CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)") &&
        p.Execute(L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)") &&
        p.Execute(L"CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`)");
    if (!ok)
        return false;

    const std::pair<const wchar_t*, const wchar_t*> properties[] = {
        {L"ProductCode", L"{6A1F3C52-8B4D-4E70-9D1A-2B3C4D5E6F71}"},
        {L"ProductName", L"Click Flow"},
        {L"ProductVersion", L"1.0.0"},
        {L"Manufacturer", L"Tw Tests"},
        {L"ProductLanguage", L"1033"},
        {L"TW_LSTMSI", L"1"},  // the program's own UI-sequence run
        {L"NAME", L"Ann"},
        {L"X", L"none"},
        {L"P1", L"none"},
        {L"AFTER", L"none"},
    };
    for (const auto& property : properties)
        ok = ok && p.Insert(L"Property", {L"Property", L"Value"}, {property.first, property.second});

    const auto control = [&p](const wchar_t* name, const wchar_t* type, int x, int y, int width, int height,
                              int attributes, const wchar_t* property, const wchar_t* text, const wchar_t* next) {
        return p.Insert(L"Control", {L"Dialog_", L"Control", L"Type", L"X", L"Y", L"Width", L"Height", L"Attributes",
                                     L"Property", L"Text", L"Control_Next"},
                        {L"D1", name, type, x, y, width, height, attributes, property, text, next});
    };
    const auto controlEvent = [&p](const wchar_t* name, const wchar_t* event, const wchar_t* argument, int ordering) {
        return p.Insert(L"ControlEvent", {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                        {L"D1", name, event, argument, L"", ordering});
    };
    return ok &&
           p.Insert(L"Directory", {L"Directory", L"Directory_Parent", L"DefaultDir"}, {L"TARGETDIR", none, L"SourceDir"}) &&
           p.Insert(L"Feature", {L"Feature", L"Title", L"Display", L"Level", L"Directory_", L"Attributes"},
                    {L"Main", L"Main", 1, 1, L"TARGETDIR", 0}) &&
           p.Insert(L"Component", {L"Component", L"ComponentId", L"Directory_", L"Attributes"},
                    {L"MainComp", L"{7B2C3D4E-5F60-4A71-8B92-A3B4C5D6E7F8}", L"TARGETDIR", 0}) &&
           p.Insert(L"FeatureComponents", {L"Feature_", L"Component_"}, {L"Main", L"MainComp"}) &&
           p.Insert(L"Error", {L"Error", L"Message"}, {8, L"Action [Time]: [1]. [2]"}) &&
           p.Insert(L"Error", {L"Error", L"Message"}, {14, L"Action start [Time]: [1]."}) &&
           p.Insert(L"Error", {L"Error", L"Message"}, {15, L"Action ended [Time]: [1]. Return value [2]."}) &&
           p.Insert(L"ActionText", {L"Action", L"Description"}, {L"A1", L"Setting X"}) &&
           p.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"}, {L"A1", 51, L"X", L"done"}) &&
           p.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"}, {L"Marker", 51, L"AFTER", L"[X]"}) &&
           p.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {L"D1", 100}) &&
           p.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {L"Marker", 200}) &&
           p.Insert(L"Dialog", {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                                L"Control_First", L"Control_Default"},
                    {L"D1", 50, 50, 260, 110, 3, L"Click flow", L"Name", L"Next"}) &&
           control(L"Label", L"Text", 12, 14, 40, 12, 3, none, L"Name:", L"Hint") &&
           control(L"Name", L"Edit", 56, 12, 190, 16, 7, L"NAME", none, L"Idle") &&
           control(L"Hint", L"Text", 12, 40, 234, 12, 3, none, L"Next has not run yet.", L"Name") &&
           control(L"Idle", L"PushButton", 112, 80, 64, 18, 3, none, L"Idle", L"Next") &&
           control(L"Next", L"PushButton", 182, 80, 64, 18, 3, none, L"&Next", L"Label") &&
           controlEvent(L"Next", L"DoAction", L"A1", 1) && controlEvent(L"Next", L"EndDialog", L"Return", 2) &&
           controlEvent(L"Next", L"[P1]", L"v", 3) &&
           p.Insert(L"ControlCondition", {L"Dialog_", L"Control_", L"Action", L"Condition"},
                    {L"D1", L"Hint", L"Hide", L"P1=\"v\""}) &&
           p.SetSummary(L"Intel;1033", L"{4E2B7C10-3A5D-4F61-8B72-9C0D1E2F3A4B}", 200, 2) && p.Finish();
}

// Every event of the run, with the thread that published it; holds the
// publishing thread of the first DoAction until released.
class FlowRecorder : public EventSubscriber {
public:
    struct Seen {
        EventId id;
        std::wstring arg1;
        std::wstring arg2;
        int32_t value;
        DWORD thread;
    };

    // held is set when the first DoAction arrives, which then waits for
    // release; both belong to the caller.
    FlowRecorder(EventDispatcher* dispatcher, HANDLE held, HANDLE release)
        : dispatcher_(dispatcher), held_(held), release_(release) {
        for (EventId id = 2001; id <= 2025; ++id)
            ids_.push_back(id);
        for (EventId id = 3001; id <= 3004; ++id)
            ids_.push_back(id);
        for (EventId id = 5001; id <= 5070; ++id)
            ids_.push_back(id);
        ids_.push_back(0);
        Subscribe(dispatcher_);
    }
    ~FlowRecorder() override { Unsubscribe(dispatcher_); }

    bool OnEvent(const Event& event) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            seen_.push_back(Seen{event.Id, event.Arg1, event.Arg2, event.Value, GetCurrentThreadId()});
            changed_.notify_all();
        }
        if (event.Id == EventIds::DoAction && !holding_.exchange(true)) {
            SetEvent(held_);
            WaitForSingleObject(release_, kRunLimit);
        }
        return false;
    }
    std::wstring GetName() const override { return L"FlowRecorder"; }

    std::vector<Seen> GetSeen() const {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }
    size_t Count(EventId id) const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(), [id](const Seen& s) { return s.id == id; }));
    }
    bool WaitForCount(EventId id, size_t count, DWORD timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeout), [&] {
            return static_cast<size_t>(std::count_if(seen_.begin(), seen_.end(),
                                                     [id](const Seen& s) { return s.id == id; })) >= count;
        });
    }

protected:
    const EventId* GetEventIds() const override { return ids_.data(); }

private:
    EventDispatcher* dispatcher_;
    std::vector<EventId> ids_;
    HANDLE held_;
    HANDLE release_;
    std::atomic<bool> holding_{false};
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// The manager with the test UI attached to its run.
class FlowManager : public ExternalUiManager {
public:
    using ExternalUiManager::ExternalUiManager;
    std::function<void(EventDispatcher&, MsiDbSupport&)> assembled;
    std::function<void()> ending;

protected:
    void OnRunAssembled(EventDispatcher& dispatcher, MsiDbSupport& db) override {
        // The test's UI answers the dialog requests in place of the native UI.
        if (NativeUiBridge* bridge = GetNativeUiBridge())
            bridge->Unsubscribe(&dispatcher);
        assembled(dispatcher, db);
    }
    void OnRunEnding(EventDispatcher&) override { ending(); }
};

std::vector<std::wstring>& BoxTexts() {
    static std::vector<std::wstring> texts;
    return texts;
}

int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT) {
    BoxTexts().push_back(text ? text : L"");
    return IDOK;
}

InstallerUiSeams BoxSeams() {
    InstallerUiSeams seams = RealInstallerUiSeams();
    seams.messageBox = &RecordBox;
    return seams;
}

// The events published on one thread, in order.
std::vector<FlowRecorder::Seen> OnThread(const std::vector<FlowRecorder::Seen>& seen, DWORD thread) {
    std::vector<FlowRecorder::Seen> found;
    for (const auto& s : seen)
        if (s.thread == thread)
            found.push_back(s);
    return found;
}

// The thread of the n-th (0-based) TwStartPublishing: the n-th click's run.
DWORD RunThread(const std::vector<FlowRecorder::Seen>& seen, size_t n) {
    for (const auto& s : seen)
        if (s.id == EventIds::TwStartPublishing && n-- == 0)
            return s.thread;
    return 0;
}

// What the session and the dialog publish on a run's thread in answer to its
// own events: the dialog's save (5004) and the edit's 5048, the post
// actions (5014), property changes (5012) and the window's end (5021).
bool IsAnswerToTheRun(EventId id) {
    return id == EventIds::TwDdxSave || id == EventIds::SetPropertyVerbatim || id == EventIds::TwPostAction ||
           id == EventIds::TwPropertyChanged || id == EventIds::TwDestroyModal;
}

std::vector<EventId> OwnIds(const std::vector<FlowRecorder::Seen>& onThread) {
    std::vector<EventId> ids;
    for (const auto& s : onThread)
        if (!IsAnswerToTheRun(s.id))
            ids.push_back(s.id);
    return ids;
}

// For failure messages: "id Arg1; ..." of the events.
std::string Describe(const std::vector<FlowRecorder::Seen>& seen) {
    std::string text;
    for (const auto& s : seen)
        text += std::to_string(s.id) + " " + std::string(s.arg1.begin(), s.arg1.end()) + "; ";
    return text;
}

// What the run leaves for the checks once it has ended.
struct FlowRun {
    std::deque<std::wstring> args;
    std::unique_ptr<FlowManager> manager;
    std::unique_ptr<FlowRecorder> recorder;
    std::unique_ptr<TestDialogUi> ui;
    MsiDbSupport* db = nullptr;
    ScopedHandle assembledEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle held{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool uiStarted = false;
    DWORD installerThread = 0;
    int32_t result = -12345;
    std::map<std::wstring, std::wstring> propertiesAtEnd;
    std::map<std::wstring, bool> visibilityAtEnd;
    std::vector<FlowRecorder::Seen> seen;
    int shown = 0;
    int ended = 0;
    size_t runningAtEnd = 12345;
};

DWORD WINAPI ExecuteRun(void* argument) {
    auto* run = static_cast<FlowRun*>(argument);
    run->manager->Init(nullptr, run->args);
    run->result = run->manager->Execute();
    return 0;
}

// Attaches the UI and the recorder as the bridge will: the UI-wide state,
// then the condition and mapping loaders, before the UI thread starts.
void Attach(FlowRun& run) {
    run.manager->assembled = [&run](EventDispatcher& dispatcher, MsiDbSupport& db) {
        run.installerThread = GetCurrentThreadId();
        run.db = &db;
        UiState state;
        state.dispatcher = &dispatcher;
        state.dbSupport = &db;
        state.binaryDbSupport = &db;
        SetUiState(state);
        LoadControlConditions(&db);
        LoadEventMappings(&db);
        run.recorder = std::make_unique<FlowRecorder>(&dispatcher, run.held.Get(), run.release.Get());
        run.ui = std::make_unique<TestDialogUi>(&dispatcher, &db);
        run.ui->onStopUi = [&run, &db] {
            for (const wchar_t* name : {L"P1", L"X", L"AFTER", L"NAME"})
                run.propertiesAtEnd[name] = db.GetProperty(name);
        };
        run.uiStarted = run.ui->Start();
        SetEvent(run.assembledEvent.Get());
    };
    run.manager->ending = [&run] {
        run.ui->Stop();
        run.visibilityAtEnd = run.ui->GetVisibilityAtEnd();
        run.shown = run.ui->GetShownCount();
        run.ended = run.ui->GetEndedCount();
        run.ui.reset();
        run.seen = run.recorder->GetSeen();
        run.recorder.reset();
        run.runningAtEnd = EventPublisher::GetRunningThreadCount();
        run.db = nullptr;
        ClearUiState();
    };
}

TestPushButton* Button(TestDialogUi& ui, const wchar_t* name) {
    return dynamic_cast<TestPushButton*>(ui.FindControl(name));
}

}  // namespace

TEST(ClickFlowTest, AButtonOfAModalDialogRunsItsRowsThroughTheSession) {
    ASSERT_NE(0u, GdiplusSession::Instance());
    // The run's first control fixes the process-wide switch from this
    // package (plain classes); another test may have fixed it before.
    ControlFactory::ForgetVisualStyleSwitch();
    ScratchFolder folder;
    const std::wstring package = folder.File(L"flow.msi");
    ASSERT_TRUE(BuildFlowPackage(package));
    BoxTexts().clear();
    ScopedInstallerUiSeams boxes(BoxSeams());
    // Held for the whole test: a named event lives while a handle is open.
    ScopedHandle publishing = OpenPublishingEvent(L"D1");
    ASSERT_TRUE(publishing);

    // Left alive (and leaked) when the run hangs: its threads still use it.
    auto run = std::make_unique<FlowRun>();
    run->args = {L"/i", package};
    run->manager = std::make_unique<FlowManager>(run->args);
    Attach(*run);
    ScopedHandle runThread(CreateThread(nullptr, 0, &ExecuteRun, run.get(), 0, nullptr));
    ASSERT_TRUE(runThread);

    HWND dialog = nullptr;
    // The user's hand: everything that needs D1 on screen.
    [&] {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run->assembledEvent.Get(), kRunLimit));
        ASSERT_TRUE(run->uiStarted);
        TestDialogUi& ui = *run->ui;
        FlowRecorder& recorder = *run->recorder;
        MsiDbSupport& db = *run->db;
        ASSERT_TRUE(ui.WaitForDialog(L"D1", kRunLimit)) << "D1 is not shown";
        dialog = ui.GetDialogWindow();
        HWND edit = ui.FindControlWindow(L"Name");
        HWND hint = ui.FindControlWindow(L"Hint");
        HWND idle = ui.FindControlWindow(L"Idle");
        HWND next = ui.FindControlWindow(L"Next");
        ASSERT_TRUE(dialog && edit && hint && idle && next);
        ASSERT_TRUE(Button(ui, L"Idle") && Button(ui, L"Next"));
        EXPECT_EQ(L"Ann", WindowText(edit));  // loaded through TwDdxLoad
        EXPECT_EQ(L"Next has not run yet.", WindowText(hint));
        EXPECT_TRUE(IsWindowVisible(hint));

        // Typing reaches the window only; the dialog's save before the rows
        // carries it to the property.
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Bob"));
        EXPECT_EQ(L"Ann", db.GetProperty(L"NAME"));

        // A control without rows: only the cancel request (5065) between the
        // run's start and stop, after the save that every button asks for.
        SendMessageW(idle, BM_CLICK, 0, 0);
        ASSERT_TRUE(recorder.WaitForCount(EventIds::TwStopPublishing, 1, kStepLimit));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(publishing.Get(), kStepLimit));
        const auto idleRun = OnThread(recorder.GetSeen(), RunThread(recorder.GetSeen(), 0));
        EXPECT_EQ((std::vector<EventId>{EventIds::TwStartPublishing, EventIds::TwDdxSaveTop,
                                        EventIds::ControlWithoutEvents, EventIds::TwStopPublishing}),
                  OwnIds(idleRun));
        EXPECT_EQ(L"Bob", db.GetProperty(L"NAME"));
        EXPECT_EQ(1, Button(ui, L"Idle")->accepted.load());
        EXPECT_FALSE(ui.IsBusy());
        EXPECT_EQ(dialog, ui.GetDialogWindow());  // 5065 ends nothing here

        // Next, held in its DoAction: the dialog is busy, its publishing
        // event is reset, and further clicks of its buttons start nothing.
        SendMessageW(next, BM_CLICK, 0, 0);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run->held.Get(), kStepLimit)) << "no DoAction";
        EXPECT_EQ(1, Button(ui, L"Next")->accepted.load());
        EXPECT_NE(WAIT_OBJECT_0, WaitForSingleObject(publishing.Get(), 0));
        EXPECT_TRUE(ui.IsBusy());
        EXPECT_EQ(L"done", db.GetProperty(L"X"));  // A1 ran before DoAction returned
        EXPECT_EQ(L"none", db.GetProperty(L"P1"));
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_TRUE(IsWindowVisible(hint));
        EXPECT_TRUE(SaveWholeWindowPng(dialog, ScreenshotPath(L"click_flow_d1")));

        SendMessageW(next, BM_CLICK, 0, 0);
        SendMessageW(idle, BM_CLICK, 0, 0);
        EXPECT_EQ(1, Button(ui, L"Next")->refused.load());
        EXPECT_EQ(1, Button(ui, L"Idle")->refused.load());
        EXPECT_EQ(2u, recorder.Count(EventIds::TwStartPublishing));
        EXPECT_EQ(1u, EventPublisher::GetRunningThreadCount());
    }();
    SetEvent(run->release.Get());
    const bool ended = WaitForSingleObject(runThread.Get(), kRunLimit) == WAIT_OBJECT_0;
    if (!ended) {
        run.release();
        FAIL() << "the run hangs";
    }
    if (::testing::Test::HasFatalFailure())
        return;

    EXPECT_EQ(0, run->result);
    EXPECT_TRUE(BoxTexts().empty());
    // The dialog is free again, under its process-wide name.
    const std::wstring name = std::to_wstring(GetCurrentProcessId()) + L"_D1_pbl_evt";
    ScopedHandle named(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_TRUE(named);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(named.Get(), 0));
    EXPECT_EQ(0u, run->runningAtEnd);

    // Next's run: its own events exactly, the session's answers in between.
    const std::vector<FlowRecorder::Seen>& seen = run->seen;
    const DWORD nextThread = RunThread(seen, 1);
    ASSERT_NE(0u, nextThread);
    const auto nextRun = OnThread(seen, nextThread);
    const std::vector<EventId> expected = {EventIds::TwStartPublishing, EventIds::TwDdxSaveTop, EventIds::DoAction,
                                           EventIds::SetProperty,       EventIds::EndDialog,    EventIds::TwStopPublishing};
    EXPECT_EQ(expected, OwnIds(nextRun)) << Describe(nextRun);
    for (const auto& s : nextRun) {
        if (s.id == EventIds::DoAction) {
            EXPECT_EQ(L"A1", s.arg1);
        } else if (s.id == EventIds::SetProperty) {
            EXPECT_EQ(L"P1", s.arg1);
            EXPECT_EQ(L"v", s.arg2);
        } else if (s.id == EventIds::EndDialog) {
            EXPECT_EQ(L"Return", s.arg1);
        } else if (s.id == EventIds::TwDdxSave || s.id == EventIds::TwDestroyModal) {
            EXPECT_EQ(WindowValue(dialog), s.value) << s.id;  // for the host's window
        }
    }
    EXPECT_EQ(1, std::count_if(nextRun.begin(), nextRun.end(), [](const FlowRecorder::Seen& s) {
                  return s.id == EventIds::TwDdxSave;
              }));

    // A1 ran on the installer thread, from the queue, once its post action
    // had released the show-dialog callback (the log's end of D1's action).
    const auto indexOf = [&seen](EventId id, const wchar_t* arg1) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].id == id && seen[i].arg1 == arg1)
                return static_cast<int>(i);
        return -1;
    };
    const int queued = indexOf(EventIds::TwPostAction, L"A1");
    const int released = indexOf(EventIds::ActionEnded, L"D1");
    const int started = indexOf(EventIds::ActionStarted, L"A1");
    ASSERT_GE(queued, 0);
    ASSERT_GE(released, 0) << Describe(OnThread(seen, run->installerThread));
    ASSERT_GE(started, 0) << "A1 never started: " << Describe(OnThread(seen, run->installerThread));
    EXPECT_GT(released, queued);
    EXPECT_GT(started, released);
    EXPECT_EQ(run->installerThread, seen[released].thread);
    EXPECT_EQ(run->installerThread, seen[started].thread);

    // D1 was shown once and stayed up until its EndDialog.
    EXPECT_EQ(1, std::count_if(seen.begin(), seen.end(), [](const FlowRecorder::Seen& s) {
                  return s.id == EventIds::ShowDialog && s.arg1 == L"D1";
              }));
    EXPECT_EQ(1, run->shown);
    EXPECT_EQ(1, run->ended);
    EXPECT_EQ(L"v", run->propertiesAtEnd[L"P1"]);
    EXPECT_EQ(L"done", run->propertiesAtEnd[L"X"]);
    EXPECT_EQ(L"done", run->propertiesAtEnd[L"AFTER"]);  // the sequence went on after D1
    EXPECT_EQ(L"Bob", run->propertiesAtEnd[L"NAME"]);
    // P1 = "v" hid Hint before the dialog ended.
    EXPECT_FALSE(run->visibilityAtEnd[L"Hint"]);
    EXPECT_TRUE(run->visibilityAtEnd[L"Next"]);
}
