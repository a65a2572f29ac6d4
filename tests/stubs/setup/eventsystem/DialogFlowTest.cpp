// The session's answers to the control events that steer a dialog step:
// post actions, wait dialogs, the dialog reset, rows that run other rows and
// the target-path check, over a real session of a small package. The test
// thread plays the publisher thread; helper threads play the installer
// thread and the user interface.
#include "stubs/setup/eventsystem/WiCallBackHandler.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisher.h"
#include "stubs/setup/eventsystem/InstallerUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiEventHandler.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Limit in milliseconds for helper threads and for joining publisher threads, so a wait that never
// ends becomes a failed check instead of a hung test run.
constexpr DWORD kStepTimeout = 10000;

// Counts the boxes answered by AnswerYes. It is global because the message box seam takes a plain
// function pointer, which cannot carry test state; the test that uses it sets it to zero first.
int g_boxes = 0;
int WINAPI AnswerYes(HWND, LPCWSTR, LPCWSTR, UINT) {
    ++g_boxes;
    return IDYES;
}

// Thread entry for EndsWithin. The pointer refers to that function's own by-value parameter, which
// stays alive while EndsWithin waits.
DWORD WINAPI RunBody(void* body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// Runs body on a helper thread; false (the thread is left behind, stopped)
// when it did not end within the limit.
bool EndsWithin(DWORD milliseconds, std::function<void()> body) {
    HANDLE thread = CreateThread(nullptr, 0, &RunBody, &body, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!ended)
        TerminateThread(thread, 1);
    CloseHandle(thread);
    return ended;
}

// Wires a real installer session to one dispatcher with three subscribers: the recorder, the
// session handler and the property handler. Tests publish events as the UI or a control would,
// then compare the returned answer with the recorded sequence. The recorder also plays the native
// UI: its actions publish the reports that the session waits for, such as a created or closed
// dialog.
class DialogFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = folder_.File(L"flow.msi");
        {
            // The inner block ends the builder's life before the package file is opened as a
            // session below.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            ASSERT_TRUE(builder.Execute(
                L"CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` "
                L"SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` "
                L"CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), "
                L"`Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)"));
            for (const wchar_t* dialog : {L"D1", L"WaitDlg"})
                ASSERT_TRUE(builder.Insert(L"Dialog",
                                           {L"Dialog", L"HCentering", L"VCentering", L"Width", L"Height",
                                            L"Attributes", L"Title", L"Control_First"},
                                           {dialog, 50, 50, 370, 270, 3, dialog, L"B1"}));
            ASSERT_TRUE(builder.Execute(
                L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, "
                L"`Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT "
                L"PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
            // B1 shows that a jump to another control replaces the rest of the list: row 1 sets P1
            // to "a" and row 2 runs B2, so neither row 3 nor the EndDialog of row 4 may take
            // effect.
            AddRow(builder, L"B1", L"[P1]", L"a", 1);
            AddRow(builder, L"B1", L"[TwEventsControl]", L"B2", 2);
            AddRow(builder, L"B1", L"[P1]", L"dropped", 3);
            AddRow(builder, L"B1", L"EndDialog", L"Return", 4);
            AddRow(builder, L"B2", L"[P2]", L"b", 1);
            // Each run of Self appends one "x" to COUNT before row 2 starts Self again, so the
            // length of COUNT is the number of runs.
            AddRow(builder, L"Self", L"[COUNT]", L"[COUNT]x", 1);
            AddRow(builder, L"Self", L"[TwEventsControl]", L"Self", 2);
            // Only Ping appends to PINGS; Pong just leads back. Half of an alternating chain is
            // therefore visible in the property, while the recorded events show all of it.
            AddRow(builder, L"Ping", L"[PINGS]", L"[PINGS]i", 1);
            AddRow(builder, L"Ping", L"[TwEventsControl]", L"Pong", 2);
            AddRow(builder, L"Pong", L"[TwEventsControl]", L"Ping", 1);
            // Inserted directly because AddRow fixes the dialog to D1, and this row belongs to
            // ErrorDlg.
            ASSERT_TRUE(builder.Insert(L"ControlEvent",
                                       {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                       {L"ErrorDlg", L"Y", L"[ERRSEEN]", L"1", L"", 1}));
            ASSERT_TRUE(builder.Execute(L"CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT "
                                        L"NOT NULL, `Source` CHAR(72), `Target` CHAR(255) PRIMARY KEY `Action`)"));
            // Type 51 sets the property named in Source to the text in Target, so running A1
            // leaves "done" in X and needs no binary or script.
            ASSERT_TRUE(builder.Insert(L"CustomAction", {L"Action", L"Type", L"Source", L"Target"},
                                       {L"A1", 51, L"X", L"done"}));
            ASSERT_TRUE(builder.Finish());
        }
        // Keeps Windows Installer from showing an interface of its own when it opens the package.
        // The full level that the handler sees comes from settings_ below and is independent of
        // this call.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
        dispatcher_.LoadEventNames();
        // First on every list: it records each event before the session
        // handles it (and publishes the next ones).
        recorder_ = std::make_unique<RecordingEventSubscriber>(&dispatcher_);
        handler_ = std::make_unique<WiCallBackHandler>(&dispatcher_, nullptr);
        settings_.uiLevel = INSTALLUILEVEL_FULL;
        handler_->SetSessionSettings(&settings_);
        // The handler gets raw pointers to settings_ and db_, which the fixture owns, so both must
        // outlive it.
        handler_->SetDbSupport(db_.get());
        handler_->Subscribe(&dispatcher_);
        properties_ = std::make_unique<MsiEventHandler>(db_.get(), &dispatcher_);
        properties_->Subscribe(&dispatcher_);
        // The OR of a publication is then the session's own answer.
        // A destroyed dialog window is reported, as the native UI does.
        recorder_->SetAction(EventIds::TwDestroyModal,
                             [this](const Event&) { dispatcher_.Publish(Event(EventIds::ModalDialogClosed)); });
        // The recorder answers false for these ids. Publish combines the answers of the
        // subscribers, so a true result must come from one of the others and not from the
        // recorder.
        for (EventId id : {EventIds::EndDialog, EventIds::SpawnWaitDialog, EventIds::RunControlEvents,
                           EventIds::SetProperty, EventIds::DoAction, EventIds::Reset, EventIds::CheckTargetPath,
                           EventIds::SetInstallLevel, EventIds::TwSetFeatureState, EventIds::TwSchPostAction})
            recorder_->SetAnswer(id, false);
    }

    void TearDown() override {
        // Publisher threads still use the dispatcher and the database support, so they are joined
        // before anything is taken down. The subscribers go next, then db_, which they point to,
        // and the session handle last.
        EventPublisher::JoinRunningThreads(kStepTimeout);
        recorder_.reset();
        properties_.reset();
        handler_->Unsubscribe(&dispatcher_);
        handler_.reset();
        db_.reset();
        if (session_)
            MsiCloseHandle(session_);
    }

    static void AddRow(TestPackageBuilder& builder, const wchar_t* control, const wchar_t* event,
                       const wchar_t* argument, int ordering) {
        // The empty condition lets the row run whenever its control does, and the ordering fixes
        // its place among the control's rows.
        EXPECT_TRUE(builder.Insert(L"ControlEvent",
                                   {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                   {L"D1", control, event, argument, L"", ordering}));
    }

    // The UI's report that a modal dialog is on screen.
    void Created(const std::wstring& dialog, int32_t window) {
        // Gives the session a topmost dialog: later events such as Reset and EndDialog act on this
        // name and window. Without it the session behaves as if no dialog were open.
        Event created(EventIds::TwDialogCreated, dialog);
        created.Value = window;
        dispatcher_.Publish(created);
    }

    // The UI answers every spawn request with the dialog's window.
    void ShowSpawnedDialogs(int32_t window) {
        // The action runs inside the publication of the spawn request, on the same thread, so the
        // session knows the window by the time its own Publish call returns.
        recorder_->SetAction(EventIds::TwCreateSpawnDialog, [this, window](const Event& e) { Created(e.Arg1, window); });
    }

    std::wstring Property(const wchar_t* name) { return db_->GetProperty(name); }

    // Keeps the recorded order across all the given ids, so an index into the result expresses the
    // sequence of events. The order of the ids in the list has no influence. Tests also list ids
    // they expect not to see, so that the size of the result proves their absence.
    std::vector<RecordingEventSubscriber::Record> RecordsOf(std::initializer_list<EventId> ids) const {
        std::vector<RecordingEventSubscriber::Record> found;
        for (const auto& record : recorder_->GetRecords())
            for (EventId id : ids)
                if (record.id == id)
                    found.push_back(record);
        return found;
    }

    // Declared first and so destroyed last, after the members that work with the package file
    // inside it.
    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
    // Declared before the subscribers, so it outlives them even when they are released by the
    // fixture's destructor.
    EventDispatcher dispatcher_;
    SessionSettings settings_;
    std::unique_ptr<WiCallBackHandler> handler_;
    std::unique_ptr<MsiEventHandler> properties_;
    std::unique_ptr<RecordingEventSubscriber> recorder_;
};

}  // namespace

TEST_F(DialogFlowTest, SpawnWaitDialogEndsItsDialogOnceTheConditionHolds) {
    // Set up before the first publication too, so the empty record list below proves that no
    // dialog was requested, not merely that none was reported.
    ShowSpawnedDialogs(77);
    // Already true: nothing is shown.
    MsiSetPropertyW(session_, L"READY", L"1");
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY")));
    EXPECT_TRUE(RecordsOf({EventIds::TwCreateSpawnDialog}).empty());

    MsiSetPropertyW(session_, L"READY", L"");
    // The condition changes on another thread because the publishing thread stays inside Publish
    // until the wait is over.
    std::thread later([this] {
        Sleep(100);
        MsiSetPropertyW(session_, L"READY", L"1");
    });
    const DWORD start = GetTickCount();
    const bool answer = dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY"));
    const DWORD elapsed = GetTickCount() - start;
    later.join();
    EXPECT_TRUE(answer);
    // Less than the 100 ms of the sleep, because the tick count advances in coarse steps and the
    // helper thread may start sleeping before the start time is read.
    EXPECT_GE(elapsed, 90u);
    // Expected path: the spawn request, the report of window 77, the wait until READY is set, an
    // EndDialog that names WaitDlg, and the destruction of that window. The fixture then reports
    // the window closed, which lets the wait finish.
    const auto steps = RecordsOf({EventIds::TwCreateSpawnDialog, EventIds::EndDialog, EventIds::TwDestroyModal});
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(EventIds::TwCreateSpawnDialog, steps[0].id);
    EXPECT_EQ(L"WaitDlg", steps[0].arg1);
    EXPECT_EQ(EventIds::EndDialog, steps[1].id);
    EXPECT_EQ(L"Return", steps[1].arg1);
    EXPECT_EQ(L"WaitDlg", steps[1].arg2);
    EXPECT_EQ(EventIds::TwDestroyModal, steps[2].id);
    EXPECT_EQ(77, steps[2].value);
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Return")));  // the stack is empty again
}

TEST_F(DialogFlowTest, SpawnWaitDialogEndedByTheUserAnswersTheCondition) {
    MsiSetPropertyW(session_, L"READY", L"");
    // Declared outside the action so that the test can join it. The action must return at once,
    // since the session starts waiting only after its spawn request has been answered; the user's
    // click therefore comes from a separate thread.
    std::thread user;
    recorder_->SetAction(EventIds::TwCreateSpawnDialog, [this, &user](const Event& e) {
        Created(e.Arg1, 12);
        user = std::thread([this] {
            Sleep(50);
            dispatcher_.Publish(Event(EventIds::EndDialog, L"Exit"));
        });
    });
    // Starts as the opposite of the expected answer, so a publication that never returned cannot
    // pass. READY stays empty, so the result is the value of the condition and not the fact that
    // the dialog ended.
    bool answer = true;
    EXPECT_TRUE(EndsWithin(kStepTimeout, [&] {
        answer = dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY"));
    }));
    // If the spawn request never came, no thread was started, and joining it would throw.
    if (user.joinable())
        user.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(1u, RecordsOf({EventIds::EndDialog}).size());  // the user's, none of its own
}

// Nobody reports the spawned dialog: its EndDialog is refused, and the wait
// for an end that never comes is skipped.
TEST_F(DialogFlowTest, SpawnWaitDialogWithoutItsDialogDoesNotWaitForItsEnd) {
    MsiSetPropertyW(session_, L"READY", L"");
    std::thread later([this] {
        Sleep(100);
        MsiSetPropertyW(session_, L"READY", L"1");
    });
    // Starts false so that the true expected below must come from the publication. No action is
    // set for the spawn request here, so the session never learns of a window.
    bool answer = false;
    EXPECT_TRUE(EndsWithin(kStepTimeout, [&] {
        answer = dispatcher_.Publish(Event(EventIds::SpawnWaitDialog, L"WaitDlg", L"READY"));
    })) << "the wait dialog hangs";
    later.join();
    EXPECT_TRUE(answer);
    // The recorder sees the EndDialog before the session refuses it, so the refused attempt is
    // still counted. The missing TwDestroyModal shows that it had no effect.
    ASSERT_EQ(1u, RecordsOf({EventIds::EndDialog}).size());
    EXPECT_TRUE(RecordsOf({EventIds::TwDestroyModal}).empty());
}

TEST_F(DialogFlowTest, ResetReloadsThenResetsTheTopDialog) {
    // With no dialog on the stack there is nothing to reset: the answer is false and neither step
    // is published.
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::Reset)));
    EXPECT_TRUE(RecordsOf({EventIds::TwDdxLoad, EventIds::TwDlgReset}).empty());

    Created(L"D1", 55);
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::Reset)));
    // The load is addressed by dialog name and the reset by window, in that order.
    // TwEventNoStackHwnd is listed so that a count of two also proves it was not published.
    const auto steps = RecordsOf({EventIds::TwDdxLoad, EventIds::TwDlgReset, EventIds::TwEventNoStackHwnd});
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(EventIds::TwDdxLoad, steps[0].id);
    EXPECT_EQ(L"D1", steps[0].arg1);
    EXPECT_EQ(EventIds::TwDlgReset, steps[1].id);
    EXPECT_EQ(55, steps[1].value);
}

TEST_F(DialogFlowTest, EventsControlRunsTheNamedControlsRowsAndDropsTheRest) {
    Created(L"D1", 3);
    EventPublisher publisher(db_.get(), &dispatcher_);
    // Runs the rows on the calling thread, so records and properties can be checked as soon as it
    // returns.
    EXPECT_TRUE(publisher.PublishControlEvents(L"D1", L"B1", false));
    const auto steps = RecordsOf({EventIds::SetProperty, EventIds::RunControlEvents, EventIds::EndDialog});
    // The [TwEventsControl] row arrives as RunControlEvents with the control name, not as a
    // property. EndDialog is in the filter but takes none of the three places, which proves that
    // B1's remaining rows were dropped.
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(L"P1", steps[0].arg1);
    EXPECT_EQ(L"a", steps[0].arg2);
    EXPECT_EQ(EventIds::RunControlEvents, steps[1].id);
    EXPECT_EQ(L"B2", steps[1].arg1);
    EXPECT_EQ(L"P2", steps[2].arg1);
    EXPECT_EQ(L"a", Property(L"P1"));
    EXPECT_EQ(L"b", Property(L"P2"));

    // Without a session adapter nothing runs.
    handler_->SetDbSupport(nullptr);
    EXPECT_FALSE(dispatcher_.Publish(Event(EventIds::RunControlEvents, L"B2")));
}

// Rows leading back to their own control used to recurse until the stack
// overflowed: eight nested runs per thread, then the ninth is refused.
TEST_F(DialogFlowTest, EventsControlLeadingBackToItselfEndsAtTheDepthLimit) {
    Created(L"D1", 3);
    EventPublisher publisher(db_.get(), &dispatcher_);
    // Runs on a publisher thread with its own stack and depth count, so it has to be joined before
    // the results are read.
    ASSERT_TRUE(publisher.StartPublishing(L"D1", L"Self", false));
    ASSERT_TRUE(EventPublisher::JoinRunningThreads(kStepTimeout));
    EXPECT_EQ(L"xxxxxxxxx", Property(L"COUNT"));  // the run itself and 8 nested ones
    // Each of the nine runs asks once for another: eight requests are accepted and the ninth is
    // refused, but the recorder sees that one as well.
    EXPECT_EQ(9u, RecordsOf({EventIds::RunControlEvents}).size());
    const std::vector<EventId> ids = recorder_->GetIds();
    ASSERT_FALSE(ids.empty());
    // Even when the chain ends at the limit, the publisher thread still announces its end as the
    // last event.
    EXPECT_EQ(EventIds::TwStopPublishing, ids.back());
    EXPECT_EQ(0u, EventPublisher::GetRunningThreadCount());

    // Two controls naming each other: the limit counts both.
    recorder_->Clear();
    EXPECT_TRUE(publisher.PublishControlEvents(L"D1", L"Ping", false));
    // Of the nine runs, numbers 1, 3, 5, 7 and 9 are Ping's, giving five letters; the other four
    // are Pong's.
    EXPECT_EQ(L"iiiii", Property(L"PINGS"));
    EXPECT_EQ(9u, RecordsOf({EventIds::RunControlEvents}).size());

    // The limit is per thread and its levels are given back.
    recorder_->Clear();
    // Emptied because Self appends: otherwise the nine new letters would follow the nine from the
    // first part.
    MsiSetPropertyW(session_, L"COUNT", L"");
    // The Ping run above already reached the limit on this same thread, so nine runs here show
    // that its levels were released.
    EXPECT_TRUE(publisher.PublishControlEvents(L"D1", L"Self", false));
    EXPECT_EQ(L"xxxxxxxxx", Property(L"COUNT"));
}

TEST_F(DialogFlowTest, DoActionWithoutADialogStepRunsAtOnce) {
    // No dialog has been reported, so there is no step to release: the action runs inside Publish
    // and its property is set on return.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::DoAction, L"A1")));
    EXPECT_EQ(L"done", Property(L"X"));
    EXPECT_TRUE(RecordsOf({EventIds::TwPostAction}).empty());

    // The CustomAction table has no row of this name; the session answers it itself by asking for
    // the dialog to be recentred.
    EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::DoAction, L"TW_RestoreProgressDlg")));
    const auto recenter = RecordsOf({EventIds::RecenterDialog});
    ASSERT_EQ(1u, recenter.size());
    EXPECT_EQ(L"next", recenter[0].arg1);
    EXPECT_TRUE(RecordsOf({EventIds::TwPostAction}).empty());
}

// While a modal dialog step holds the installer thread, a post action
// releases it with 1 and waits until the session asks for the same dialog
// again; that dialog stays up and is not shown a second time.
TEST_F(DialogFlowTest, PostActionsWaitUntilTheSessionAsksForTheDialogAgain) {
    // Reports the dialog as created as soon as it is shown, so OnShowDialog has a modal step to
    // hold.
    recorder_->SetAction(EventIds::ShowDialog, [this](const Event& e) { Created(e.Arg1, 31); });
    // An event to publish and the fields expected in the first TwPostAction made from it.
    struct Case {
        Event event;
        int32_t param1;
        std::wstring arg1;
        int32_t param3;
    };
    // The level is given as text but posted as a number: "3" in the first argument becomes 3 in
    // param3, and arg1 is left empty.
    Event level(EventIds::SetInstallLevel, L"3");
    Event feature(EventIds::TwSetFeatureState, L"Main");
    feature.Param3 = 3;
    Event scheduled(EventIds::TwSchPostAction, L"INSTALLDIR", L"x");
    // For a scheduled action, Param1 names the event to be posted; the two texts and Param2 are
    // carried over unchanged.
    scheduled.Param1 = EventIds::SetTargetPath;
    scheduled.Param2 = 7;
    const Case cases[] = {
        {level, EventIds::SetInstallLevel, L"", 3},
        {feature, EventIds::TwSetFeatureState, L"Main", 3},
        {scheduled, EventIds::SetTargetPath, L"INSTALLDIR", 0},
        {Event(EventIds::DoAction, L"A1"), EventIds::DoAction, L"A1", 0},
    };
    for (const Case& c : cases) {
        recorder_->Clear();
        // Written by the installer thread and read after the join, which also makes the values
        // visible here.
        int first = 0;
        int second = 0;
        // Manual reset keeps the event signalled, so the check made after Publish returns still
        // finds it set.
        ScopedHandle released(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // The installer thread: the dialog step, then the queue, which shows
        // the dialog again.
        std::thread installer([&] {
            // Blocks until the post action ends the step with 1, which is IDOK. The thread then
            // reports the result of the posted action, and asking for D1 again releases the
            // publisher still waiting in Publish. The second call holds the thread until
            // EndDialog.
            first = handler_->OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0);
            SetEvent(released.Get());
            Event done(EventIds::TwSetPostActionRet, 1);
            dispatcher_.Publish(done);
            second = handler_->OnShowDialog(INSTALLMESSAGE_SHOWDIALOG, L"D1", 0);
        });
        // The event must not be published before the dialog is up: without a dialog step a
        // DoAction runs at once and nothing is posted.
        while (RecordsOf({EventIds::TwDialogCreated}).empty())
            Sleep(5);
        EXPECT_TRUE(dispatcher_.Publish(c.event)) << c.event.Id;
        // A zero timeout tests the state without waiting: the installer thread must already have
        // been released when Publish returns.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(released.Get(), 0)) << "the step was not released first";

        // Two posts per case: the action itself, then the request that brings the same dialog
        // back.
        const auto posts = RecordsOf({EventIds::TwPostAction});
        ASSERT_EQ(2u, posts.size()) << c.event.Id;
        EXPECT_EQ(c.param1, posts[0].param1);
        EXPECT_EQ(c.arg1, posts[0].arg1);
        EXPECT_EQ(c.param3, posts[0].param3);
        if (c.event.Id == EventIds::TwSchPostAction) {
            EXPECT_EQ(L"x", posts[0].arg2);
            EXPECT_EQ(7, posts[0].param2);
        }
        EXPECT_EQ(EventIds::DoAction, posts[1].param1);  // show D1 again
        EXPECT_EQ(L"D1", posts[1].arg1);
        // Further property changes may come earlier, so the check counts from the end: the last
        // four form the disk space refresh, and its first and last names are compared.
        const auto refreshed = RecordsOf({EventIds::TwPropertyChanged});
        ASSERT_GE(refreshed.size(), 4u);
        EXPECT_EQ(L"PrimaryVolumeSpaceRequired", refreshed[refreshed.size() - 4].arg1);
        EXPECT_EQ(L"PrimaryVolumeSpaceRemaining", refreshed.back().arg1);

        // The second OnShowDialog still holds the installer thread, so the dialog has to be ended
        // before the join.
        EXPECT_TRUE(dispatcher_.Publish(Event(EventIds::EndDialog, L"Return")));
        installer.join();
        EXPECT_EQ(IDOK, first);
        EXPECT_EQ(IDOK, second);
        // OnShowDialog was called twice but the UI was asked once, since the second call took over
        // the dialog that was still open.
        EXPECT_EQ(1u, RecordsOf({EventIds::ShowDialog}).size()) << c.event.Id;
    }
}

TEST_F(DialogFlowTest, CheckTargetPathWalksUpToAnExistingFolder) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring existing = folder_.Path();
    // A drive letter that is not mapped.
    std::wstring missingDrive;
    const DWORD drives = GetLogicalDrives();
    // Bit 0 of the drive mask stands for A, so Q is bit 16. If that bit is clear, the path becomes
    // Q:\a\b and the search stops.
    for (wchar_t letter = L'Q'; letter <= L'Y' && missingDrive.empty(); ++letter)
        if (!(drives & (1u << (letter - L'A'))))
            missingDrive = std::wstring(1, letter) + L":\\a\\b";
    ASSERT_FALSE(missingDrive.empty());
    // Each folder name has 120 characters, within the usual limit for one name, but three of them
    // with their separators add 363 characters, which exceeds MAX_PATH whatever the base folder
    // is.
    const std::wstring deep = existing + L"\\" + std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b') +
                              L"\\" + std::wstring(120, L'c');

    // Missing folders at the end are accepted when a folder above them exists:
    // existing\missing1\missing2 leads up to existing. An unmapped drive, a missing relative path
    // and an empty path give no such folder.
    const struct {
        std::wstring path;
        bool expected;
    } cases[] = {
        {existing, true},
        {existing + L"\\missing1\\missing2", true},
        {L"C:\\missing1\\missing2", true},
        {L"\\\\?\\" + existing + L"\\missing", true},
        {deep, true},  // longer than MAX_PATH
        {existing + L"\\missing\\", true},
        {L"\\\\nosuchserver\\share\\folder", true},  // UNC: taken on trust
        {missingDrive, false},
        {L"relative\\missing", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // Each path is checked directly and through the event, so the handler's answer must agree
        // with the static function.
        EXPECT_EQ(c.expected, WiCallBackHandler::CheckTargetPath(c.path)) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(c.expected, dispatcher_.Publish(Event(EventIds::CheckTargetPath, c.path)));
    }
}

// After an error box the package's rows of ErrorDlg's control "Y" run; a
// package without such rows publishes nothing (5065 would be a cancel
// request for a setup step).
TEST_F(DialogFlowTest, AnErrorBoxRunsTheErrorDialogsYesRows) {
    InstallerUiSeams seams = RealInstallerUiSeams();
    // Only the message box is replaced in the copy of the real seams, so no window waits for a
    // click.
    seams.messageBox = &AnswerYes;
    ScopedInstallerUiSeams scoped(seams);
    recorder_->SetAnswer(EventIds::TwMsgBox, false);  // no native UI: the plain box
    g_boxes = 0;
    // Message type and button flags share one value. The return value is the box's answer, and the
    // ErrorDlg row has already run when the call returns.
    EXPECT_EQ(IDYES, handler_->OnMessage(INSTALLMESSAGE_ERROR | MB_YESNO, L"boom"));
    EXPECT_EQ(1, g_boxes);
    EXPECT_EQ(L"1", Property(L"ERRSEEN"));

    MSIHANDLE database = MsiGetActiveDatabase(session_);
    MSIHANDLE view = 0;
    ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
              MsiDatabaseOpenViewW(database, L"DELETE FROM `ControlEvent` WHERE `Dialog_` = 'ErrorDlg'", &view));
    // The rows are deleted when the view executes, in the database of the open session, so the
    // same handler finds none at the next error.
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiViewExecute(view, 0));
    MsiCloseHandle(view);
    MsiCloseHandle(database);
    // Drops the records of the first error, whose SetProperty would otherwise fail the last check.
    recorder_->Clear();
    EXPECT_EQ(IDYES, handler_->OnMessage(INSTALLMESSAGE_ERROR | MB_YESNO, L"boom"));
    EXPECT_EQ(2, g_boxes);
    EXPECT_TRUE(RecordsOf({EventIds::ControlWithoutEvents, EventIds::SetProperty}).empty());
}
