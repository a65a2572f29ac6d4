// The publisher over a real session of a package with a ControlEvent table,
// and the asynchronous runs on their own threads.
#include "stubs/setup/eventsystem/EventPublisher.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisherSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "tests/platform/core/RecordingCrashReportHook.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Milliseconds that a join or a gate inside a test waits at most, so a stuck run fails a test
// instead of hanging it.
constexpr DWORD kRunTimeout = 10000;

// Threads started through the seam, kept to be joined.
std::vector<HANDLE>& StartedThreads() {
    // StartAndKeep is handed over as a plain function address and has no object to keep state in,
    // so its handles live here, where the fixture's JoinRuns finds them.
    static std::vector<HANDLE> threads;
    return threads;
}

// Starts the thread for real and keeps a second handle to it. The first goes back to the caller,
// so joining does not depend on how long the caller leaves that one open. The copy carries
// SYNCHRONIZE alone, which is enough to wait on.
HANDLE StartAndKeep(ThreadRoutine routine, void* argument) {
    HANDLE thread = StartThread(routine, argument);
    HANDLE copy = nullptr;
    if (thread && DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0))
        StartedThreads().push_back(copy);
    return thread;
}

// Fails the way a real thread start does, with null and a last error, and never runs the routine.
HANDLE RefuseStart(ThreadRoutine, void*) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

bool IsSignalled(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

class EventPublisherRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = folder_.File(L"events.msi");
        {
            // The inner scope ends the builder before the session opens the same file.
            TestPackageBuilder builder(path);
            ASSERT_TRUE(builder.AddMinimalPackage());
            ASSERT_TRUE(builder.Execute(
                L"CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, "
                L"`Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT "
                L"PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)"));
            // Written out of order: the load sorts by Ordering.
            AddRow(builder, L"D1", L"B1", L"[P1]", L"v", L"", 3);
            AddRow(builder, L"D1", L"B1", L"DoAction", L"A1", L"", 1);
            AddRow(builder, L"D1", L"B1", L"EndDialog", L"Return", L"", 2);
            // The two conditions exclude each other, so whatever P1 holds exactly one of these
            // rows passes.
            AddRow(builder, L"D1", L"Cond", L"[SEEN]", L"yes", L"P1 = \"x\"", 1);
            AddRow(builder, L"D1", L"Cond", L"[SEEN]", L"no", L"P1 <> \"x\"", 2);
            // The quoted names would end a string literal early if they were spliced into the
            // query text. The two rows after this one are neighbours that a selection matching too
            // much would bring in.
            AddRow(builder, L"Dlg'Q", L"Btn'Q", L"[Q]", L"1", L"", 1);
            AddRow(builder, L"Dlg'Q", L"Other", L"[R]", L"1", L"", 1);
            AddRow(builder, L"Dlg", L"Btn", L"[S]", L"1", L"", 1);
            ASSERT_TRUE(builder.Finish());
        }
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
        dispatcher_.LoadEventNames();
        recorder_ = std::make_unique<RecordingEventSubscriber>(&dispatcher_);
        // Held for the whole test: the event lives while a handle is open.
        d1Event_ = OpenPublishingEvent(L"D1");
        ASSERT_TRUE(d1Event_);
    }

    void TearDown() override {
        // Must come first: a run still going works with the recorder and the session that are
        // taken down below.
        JoinRuns();
        recorder_.reset();
        db_.reset();
        // gtest calls TearDown even when an assertion stopped SetUp, so the session may never have
        // been opened.
        if (session_)
            MsiCloseHandle(session_);
    }

    static void AddRow(TestPackageBuilder& builder, const wchar_t* dialog, const wchar_t* control, const wchar_t* event,
                       const wchar_t* argument, const wchar_t* condition, int ordering) {
        EXPECT_TRUE(builder.Insert(L"ControlEvent",
                                   {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", L"Ordering"},
                                   {dialog, control, event, argument, condition, ordering}));
    }

    // Waits for every run started through the seam to end.
    static void JoinRuns() {
        // A run that outlasts the limit fails the test, but its handle is closed all the same.
        for (HANDLE thread : StartedThreads()) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, kRunTimeout));
            CloseHandle(thread);
        }
        // A test may join several times; without this the next join would wait on handles that are
        // already closed.
        StartedThreads().clear();
    }

    std::vector<EventId> Ids() const { return recorder_->GetIds(); }

    ScratchFolder folder_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
    EventDispatcher dispatcher_;
    std::unique_ptr<RecordingEventSubscriber> recorder_;
    // Being a member, this is in place before SetUp runs and stays until after TearDown has joined
    // the runs.
    ScopedEventPublisherSeams seams_{EventPublisherSeams{&StartAndKeep}};
    ScopedHandle d1Event_;
};

}  // namespace

TEST_F(EventPublisherRunTest, LoadRowsSortsByOrderingAndSelectsExactlyTheNamedControl) {
    EventPublisher publisher(db_.get(), &dispatcher_);
    ASSERT_TRUE(publisher.LoadRows(L"D1", L"B1"));
    std::vector<EventId> ids;
    for (const ControlEventEntry& entry : publisher.GetEntries())
        ids.push_back(entry.event.Id);
    // EndDialog keeps its place as Ordering 2 here. Holding dialog events back to the end happens
    // when publishing, not when loading.
    EXPECT_EQ((std::vector<EventId>{EventIds::DoAction, EventIds::EndDialog, EventIds::SetProperty}), ids);

    // Names with a quote are bound values: they select their own rows only.
    ASSERT_TRUE(publisher.LoadRows(L"Dlg'Q", L"Btn'Q"));
    ASSERT_EQ(1u, publisher.GetEntries().size());
    EXPECT_EQ(L"Q", publisher.GetEntries()[0].event.Arg1);
    // Taken as one bound value this is just a control name that no row has. The failed load also
    // empties the list left by the load before it.
    EXPECT_FALSE(publisher.LoadRows(L"Dlg", L"Btn' OR `Control_` <> '"));
    EXPECT_TRUE(publisher.GetEntries().empty());
    EXPECT_FALSE(publisher.LoadRows(L"D1", L"NoRows"));
}

TEST_F(EventPublisherRunTest, ConditionsAreEvaluatedInTheSession) {
    EventPublisher publisher(db_.get(), &dispatcher_);
    MsiSetPropertyW(session_, L"P1", L"x");
    // Each call evaluates the conditions afresh. With P1 = "x" the first row passes, with "y" the
    // second, which makes one record per call.
    EXPECT_TRUE(publisher.PublishControlEvents(L"D1", L"Cond", false));
    MsiSetPropertyW(session_, L"P1", L"y");
    EXPECT_TRUE(publisher.PublishControlEvents(L"D1", L"Cond", false));
    const auto records = recorder_->GetRecords();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(L"yes", records[0].arg2);
    EXPECT_EQ(L"no", records[1].arg2);
}

TEST_F(EventPublisherRunTest, AClickPublishesItsRowsBetweenStartAndStop) {
    EventPublisher publisher(db_.get(), &dispatcher_);
    // Returns as soon as the run has been started, so the records can be read only after the join.
    ASSERT_TRUE(publisher.StartPublishingWithSave(L"D1", L"B1"));
    JoinRuns();
    const auto records = recorder_->GetRecords();
    // SetProperty has Ordering 3 and EndDialog 2, yet EndDialog comes out last of the three
    // because dialog events are held until the other rows are done. TwDdxSaveTop is there because
    // of the variant with save.
    const std::vector<EventId> expected = {EventIds::TwStartPublishing, EventIds::TwDdxSaveTop, EventIds::DoAction,
                                           EventIds::SetProperty,       EventIds::EndDialog,    EventIds::TwStopPublishing};
    ASSERT_EQ(expected, Ids());
    EXPECT_EQ(L"A1", records[2].arg1);
    EXPECT_EQ(L"P1", records[3].arg1);
    EXPECT_EQ(L"v", records[3].arg2);
    EXPECT_EQ(L"Return", records[4].arg1);
    for (const auto& record : records)
        EXPECT_EQ(0, record.value);

    const std::wstring name = std::to_wstring(GetCurrentProcessId()) + L"_D1_pbl_evt";
    // Opening by name checks how the event is called: in process 1234 the one for D1 is
    // "1234_D1_pbl_evt". Signalled means that no run is going on for the dialog.
    ScopedHandle named(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
    ASSERT_TRUE(named);
    EXPECT_TRUE(IsSignalled(named.Get()));

    // A control without rows, no save: only the cancel request in between.
    recorder_->Clear();
    ASSERT_TRUE(publisher.StartPublishing(L"D1", L"NoRows", false));
    JoinRuns();
    EXPECT_EQ((std::vector<EventId>{EventIds::TwStartPublishing, EventIds::ControlWithoutEvents,
                                    EventIds::TwStopPublishing}),
              Ids());
}

TEST_F(EventPublisherRunTest, ASecondClickOnTheDialogIsRefusedWhileTheRunGoesOn) {
    // The first event tells the test that the run is inside its start event, the second holds it
    // there. Both are manual-reset: release stays signalled, so the other dialog's run and the
    // later run on D1, which meet the same action, pass as well.
    ScopedHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    recorder_->SetAction(EventIds::TwStartPublishing, [&](const Event&) {
        SetEvent(entered.Get());
        WaitForSingleObject(release.Get(), kRunTimeout);
    });
    EventPublisher publisher(db_.get(), &dispatcher_);
    ASSERT_TRUE(publisher.StartPublishing(L"D1", L"B1", false));
    // Without this wait the calls below could come before the run is really under way.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), kRunTimeout));

    // The refusal goes by dialog, not by control: Cond is turned away although the run belongs to
    // B1.
    EXPECT_FALSE(publisher.StartPublishing(L"D1", L"Cond", false));
    EXPECT_FALSE(publisher.StartPublishingWithSave(L"D1", L"B1"));
    // Runs of other dialogs may overlap.
    EXPECT_TRUE(publisher.StartPublishing(L"Dlg'Q", L"Other", false));

    EXPECT_FALSE(IsSignalled(d1Event_.Get()));
    SetEvent(release.Get());
    JoinRuns();
    EXPECT_TRUE(IsSignalled(d1Event_.Get()));
    EXPECT_TRUE(publisher.StartPublishing(L"D1", L"B1", false));
    JoinRuns();
    int starts = 0;
    for (EventId id : Ids())
        starts += id == EventIds::TwStartPublishing;
    // The three are B1, the run on the other dialog and B1 again. A refused click does not even
    // publish a start.
    EXPECT_EQ(3, starts);
}

TEST_F(EventPublisherRunTest, AThreadThatCannotStartLeavesTheDialogFree) {
    EventPublisher publisher(db_.get(), &dispatcher_);
    {
        // Replaces the fixture's seam until the end of this block; the start after it is kept for
        // joining again.
        ScopedEventPublisherSeams refuse(EventPublisherSeams{&RefuseStart});
        EXPECT_FALSE(publisher.StartPublishingWithSave(L"D1", L"B1"));
        // A failed start must leave the event signalled, or the dialog would refuse clicks from
        // then on.
        EXPECT_TRUE(IsSignalled(d1Event_.Get()));
    }
    EXPECT_TRUE(Ids().empty());
    EXPECT_TRUE(publisher.StartPublishingWithSave(L"D1", L"B1"));
    JoinRuns();
    // Start, save, the three rows of B1 and stop.
    EXPECT_EQ(6u, Ids().size());
}

TEST_F(EventPublisherRunTest, AnExceptionInASubscriberStillEndsTheRun) {
    RecordingCrashReportHook hook;
    ScopedCrashReportHook scopedHook(&hook);
    // DoAction is the first row, so the exception drops both SetProperty and the EndDialog still
    // held back, while the stop is published regardless.
    recorder_->SetAction(EventIds::DoAction, [](const Event&) { TW_THROW(L"subscriber failed"); });
    EventPublisher publisher(db_.get(), &dispatcher_);
    ASSERT_TRUE(publisher.StartPublishingWithSave(L"D1", L"B1"));
    JoinRuns();

    EXPECT_EQ((std::vector<EventId>{EventIds::TwStartPublishing, EventIds::TwDdxSaveTop, EventIds::DoAction,
                                    EventIds::TwStopPublishing}),
              Ids());
    ASSERT_EQ(1u, hook.presented.size());
    EXPECT_NE(std::wstring::npos, hook.presented[0].details.find(L"subscriber failed"));
    EXPECT_TRUE(IsSignalled(d1Event_.Get()));

    // The stop itself may fail too: the dialog is still freed.
    recorder_->Clear();
    // An int is no Exception object, so the run has to cope with anything thrown, not just the
    // program's own type.
    recorder_->SetAction(EventIds::TwStopPublishing, [](const Event&) { throw 5; });
    ASSERT_TRUE(publisher.StartPublishing(L"D1", L"NoRows", false));
    JoinRuns();
    // One report from each of the two failed runs.
    EXPECT_EQ(2u, hook.presented.size());
    EXPECT_TRUE(IsSignalled(d1Event_.Get()));
    EXPECT_TRUE(publisher.StartPublishing(L"D1", L"NoRows", false));
}
