// Whole in-process runs at full UI through ExternalUiManager, with a fake
// user interface attached to the run's dispatcher: it reports the dialogs the
// session shows and starts control-event runs as a clicked button does. The
// session's post actions, its execute-phase wait (5054) and the end of a run
// that still has a control-event run going on.
#include "stubs/setup/ExternalUiManager.h"

#include <windows.h>
#include <msi.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"
#include "tests/stubs/setup/eventsystem/SetupExeSeams.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

const wchar_t kRegistryKey[] = L"Software\\TwTests\\SessionControlEventRunTest";
const wchar_t kProductCode[] = L"{2C7E9A41-5D3B-4E8F-A1C6-7B9D0E2F4A63}";
constexpr DWORD kRunLimit = 120000;

using Record = RecordingEventSubscriber::Record;

// What the fake user interface follows; everything else of the run's
// events it leaves alone.
const EventId kUiEvents[] = {
    EventIds::ShowDialog,        EventIds::TwCreateSpawnDialog, EventIds::TwDestroyModal, EventIds::TwStopUI,
    EventIds::TwPostAction,      EventIds::TwSetPostActionRet,  EventIds::TwStartPublishing,
    EventIds::TwStopPublishing,  EventIds::SetProperty,         EventIds::EndDialog,
    EventIds::WaitForExecuteProcess,
};

std::vector<EventId> AllBut(const EventId* kept, size_t count) {
    std::vector<EventId> skipped;
    auto add = [&](EventId first, EventId last) {
        for (EventId id = first; id <= last; ++id)
            if (std::find(kept, kept + count, id) == kept + count)
                skipped.push_back(id);
    };
    add(2001, 2025);
    add(3001, 3004);
    add(5001, 5070);
    return skipped;
}

std::wstring ReadTestValue(const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

int WINAPI NoBox(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

BOOL WINAPI RefuseElevation(SHELLEXECUTEINFOW* info) {
    info->hProcess = nullptr;
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

bool ElevationExists() { return true; }

DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

// The manager with the fake user interface attached to its run.
class HookedManager : public ExternalUiManager {
public:
    using ExternalUiManager::ExternalUiManager;
    std::function<void(EventDispatcher&, MsiDbSupport&)> assembled;
    std::function<void(EventDispatcher&)> ending;

protected:
    void OnRunAssembled(EventDispatcher& dispatcher, MsiDbSupport& db) override {
        if (assembled)
            assembled(dispatcher, db);
    }
    void OnRunEnding(EventDispatcher& dispatcher) override {
        if (ending)
            ending(dispatcher);
    }
};

void Created(EventDispatcher& dispatcher, const std::wstring& dialog, int32_t window) {
    Event created(EventIds::TwDialogCreated, dialog);
    created.Value = window;
    dispatcher.Publish(created);
}

class SessionControlEventRunTest : public ::testing::Test {
protected:
    using UiSetup = std::function<void(RecordingEventSubscriber&, EventDispatcher&, MsiDbSupport&)>;

    SessionControlEventRunTest() : boxes_(BoxSeams()) {}
    void TearDown() override {
        if (MsiQueryProductStateW(kProductCode) != INSTALLSTATE_UNKNOWN) {
            MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
            MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
        }
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    static InstallerUiSeams BoxSeams() {
        InstallerUiSeams seams = RealInstallerUiSeams();
        seams.messageBox = &NoBox;
        return seams;
    }

    // An in-process package with the ControlEvent, Dialog and CustomAction
    // tables; extra adds rows.
    std::wstring BuildPackage(const std::function<void(TestPackageBuilder&)>& extra) {
        const std::wstring path = folder_.File(L"run" + std::to_wstring(++packages_) + L".msi");
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        EXPECT_TRUE(builder.Execute(
            L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT "
            L"NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) "
            L"LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` "
            L"CHAR(50) PRIMARY KEY `Dialog`)"));
        EXPECT_TRUE(builder.Execute(
            L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` "
            L"CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY "
            L"KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
        EXPECT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT "
                                    L"NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
        extra(builder);
        EXPECT_TRUE(builder.Finish());
        return path;
    }

    static void AddControlEvent(TestPackageBuilder& builder, const wchar_t* dialog, const wchar_t* control,
                                const wchar_t* event, const wchar_t* argument, int ordering) {
        EXPECT_TRUE(builder.Insert(L"ControlEvent",
                                   {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                   {dialog, control, event, argument, L"", ordering}));
    }

    // Runs "/i package" at full UI in two-thread mode with the fake user
    // interface; the records and the count of control-event runs still going
    // on are taken when the run ends. -12345 when the run hangs.
    int32_t Run(const std::wstring& package, const UiSetup& setupUi) {
        std::deque<std::wstring> args = {L"/i", package};
        HookedManager manager(args);
        std::unique_ptr<RecordingEventSubscriber> ui;
        manager.assembled = [&](EventDispatcher& dispatcher, MsiDbSupport& db) {
            ui = std::make_unique<RecordingEventSubscriber>(
                &dispatcher, AllBut(kUiEvents, sizeof kUiEvents / sizeof *kUiEvents));
            for (EventId id : kUiEvents)
                ui->SetAnswer(id, false);
            ui->SetAnswer(EventIds::ShowDialog, true);
            ui->SetAction(EventIds::TwDestroyModal,
                          [&dispatcher](const Event&) { dispatcher.Publish(Event(EventIds::ModalDialogClosed)); });
            setupUi(*ui, dispatcher, db);
        };
        manager.ending = [&](EventDispatcher&) {
            runningAtEnd_ = EventPublisher::GetRunningThreadCount();
            if (user_.joinable())
                user_.join();
            records_ = ui->GetRecords();
            ui.reset();
        };
        int32_t result = -12345;
        EXPECT_TRUE(EndsWithin(kRunLimit, [&] {
            manager.Init(nullptr, args);
            result = manager.Execute();
        })) << "the run hangs";
        return result;
    }

    // Index of the first record with the id (and Arg1, when given); -1 when none.
    int IndexOf(EventId id, const wchar_t* arg1 = nullptr) const {
        for (size_t i = 0; i < records_.size(); ++i)
            if (records_[i].id == id && (!arg1 || records_[i].arg1 == arg1))
                return static_cast<int>(i);
        return -1;
    }
    size_t CountOf(EventId id, const wchar_t* arg1 = nullptr) const {
        return static_cast<size_t>(std::count_if(records_.begin(), records_.end(), [&](const Record& r) {
            return r.id == id && (!arg1 || r.arg1 == arg1);
        }));
    }

    ScratchFolder folder_;
    ScopedInstallerUiSeams boxes_;
    int packages_ = 0;
    std::vector<Record> records_;
    size_t runningAtEnd_ = 12345;
    // The user's hand on the fake interface, joined when the run ends.
    std::thread user_;
};

}  // namespace

// A button of modal D1 with (DoAction A1, 1), ([P1] "v", 2), (EndDialog
// "Return", 3): A1 runs on the installer thread between rows, after the
// show-dialog callback returned, and D1 stays up without a second ShowDialog.
TEST_F(SessionControlEventRunTest, ADoActionOnAModalDialogRunsBetweenRowsAndTheDialogStaysUp) {
    ScopedExecutePhaseSeams execute(SetupExeSeams());
    const std::wstring package = BuildPackage([](TestPackageBuilder& b) {
        EXPECT_TRUE(b.Insert(L"Dialog",
                             {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height", L"Attributes", L"Title",
                              L"Control_First"},
                             {L"D1", 50, 50, 370, 270, 3, L"D1", L"B1"}));
        EXPECT_TRUE(b.Insert(L"InstallUISequence", {L"Action", L"Sequence"}, {L"D1", 1100}));
        AddControlEvent(b, L"D1", L"B1", L"DoAction", L"A1", 1);
        AddControlEvent(b, L"D1", L"B1", L"[P1]", L"v", 2);
        AddControlEvent(b, L"D1", L"B1", L"EndDialog", L"Return", 3);
        EXPECT_TRUE(b.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"}, {L"A1", 51, L"X", L"done"}));
        EXPECT_TRUE(b.SetProperty(L"X", L"none"));
        EXPECT_TRUE(b.SetProperty(L"P1", L"none"));
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"X", L"[X]"));
        EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"P1", L"[P1]"));
    });
    const int32_t result = Run(package, [](RecordingEventSubscriber& ui, EventDispatcher& dispatcher, MsiDbSupport& db) {
        ui.SetAction(EventIds::ShowDialog, [&dispatcher, &db](const Event& e) {
            if (e.Arg1 != L"D1")
                return;
            Created(dispatcher, L"D1", 41);
            // The button is clicked.
            EventPublisher(&db, &dispatcher).StartPublishing(L"D1", L"B1", true);
        });
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(L"done", ReadTestValue(L"X"));
    EXPECT_EQ(L"v", ReadTestValue(L"P1"));

    EXPECT_EQ(1u, CountOf(EventIds::ShowDialog, L"D1"));
    const int queued = IndexOf(EventIds::TwPostAction, L"A1");
    const int reshow = IndexOf(EventIds::TwPostAction, L"D1");
    const int ran = IndexOf(EventIds::TwSetPostActionRet);
    const int property = IndexOf(EventIds::SetProperty, L"P1");
    const int ended = IndexOf(EventIds::TwDestroyModal);
    ASSERT_GE(queued, 0);
    EXPECT_GT(reshow, queued);
    EXPECT_GT(ran, reshow);      // the action ran after the step was released
    EXPECT_GT(property, ran);    // and the rest of the rows only after that
    EXPECT_GT(ended, property);  // the dialog event last
    EXPECT_EQ(1, records_[ran].value);
    EXPECT_EQ(1u, CountOf(EventIds::TwStopPublishing));
    EXPECT_EQ(0u, runningAtEnd_);
}

// The execute phase cannot be elevated: the session spawns its wait dialog
// (5054) and the user leaves with "Exit".
TEST_F(SessionControlEventRunTest, ExitFromTheElevationWaitDialogEndsTheRunWith1602) {
    ExecutePhaseSeams seams = SetupExeSeams();
    seams.shellExecuteEx = &RefuseElevation;
    seams.elevationExists = &ElevationExists;
    ScopedExecutePhaseSeams execute(seams);
    const std::wstring package =
        BuildPackage([](TestPackageBuilder& b) { EXPECT_TRUE(b.SetProperty(L"ALLUSERS", L"1")); });

    const int32_t result = Run(package, [this](RecordingEventSubscriber& ui, EventDispatcher& dispatcher, MsiDbSupport&) {
        ui.SetAnswer(EventIds::TwCreateSpawnDialog, true);
        ui.SetAction(EventIds::TwCreateSpawnDialog, [this, &dispatcher](const Event& e) {
            const std::wstring dialog = e.Arg1;
            user_ = std::thread([&dispatcher, dialog] {
                Created(dispatcher, dialog, 8);
                Sleep(50);
                dispatcher.Publish(Event(EventIds::EndDialog, L"Exit"));
            });
        });
    });
    EXPECT_EQ(ERROR_INSTALL_USEREXIT, result);
    EXPECT_EQ(1u, CountOf(EventIds::TwCreateSpawnDialog, L"CancelDlg"));
    EXPECT_EQ(1u, CountOf(EventIds::TwDestroyModal));
    EXPECT_EQ(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));

    // Nobody shows the dialog: the wait is skipped instead of hanging the run.
    records_.clear();
    const int32_t unanswered = Run(package, [](RecordingEventSubscriber&, EventDispatcher&, MsiDbSupport&) {});
    EXPECT_NE(-12345, unanswered);
    EXPECT_NE(ERROR_INSTALL_USEREXIT, unanswered);
    EXPECT_EQ(1u, CountOf(EventIds::TwCreateSpawnDialog, L"CancelDlg"));
}

// A control-event run still waits for the installer thread when the run
// ends: the run releases it and joins it before it frees the dispatcher and
// the session adapter.
TEST_F(SessionControlEventRunTest, TheRunJoinsControlEventRunsBeforeItEnds) {
    const std::wstring package = BuildPackage([](TestPackageBuilder& b) {
        EXPECT_TRUE(b.Execute(L"DELETE FROM `InstallUISequence` WHERE `Action` = 'ExecuteAction'"));
        AddControlEvent(b, L"D0", L"Hold", L"SetInstallLevel", L"3", 1);
    });
    const int32_t result = Run(package, [](RecordingEventSubscriber& ui, EventDispatcher& dispatcher, MsiDbSupport& db) {
        // Clicked while the session is closing: nobody will run the post
        // action or show the dialog again.
        ui.SetAction(EventIds::TwStopUI, [&ui, &dispatcher, &db](const Event&) {
            EventPublisher(&db, &dispatcher).StartPublishing(L"D0", L"Hold", false);
            for (int i = 0; i < 500; ++i) {
                const auto records = ui.GetRecords();
                if (std::count_if(records.begin(), records.end(),
                                  [](const Record& r) { return r.id == EventIds::TwPostAction; }) >= 2)
                    break;
                Sleep(10);
            }
        });
    });
    EXPECT_EQ(0, result);
    EXPECT_EQ(0u, runningAtEnd_);
    EXPECT_EQ(2u, CountOf(EventIds::TwPostAction));
    // Released, the run ended properly: the dialog is free again.
    EXPECT_EQ(1u, CountOf(EventIds::TwStopPublishing));
    ScopedHandle publishing = OpenPublishingEvent(L"D0");
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(publishing.Get(), 0));
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());
}
