/*
 * Feeds events to the handler and compares the events it publishes in answer. A fake session
 * database holds the properties and features, and a recorder on the same dispatcher notes the
 * publications and can be told what to answer. Most tests call OnEvent on the fixture's handler
 * directly; those about subscription and lifetime build their own dispatcher and handler, so that
 * they can look at the dispatcher after the handler is gone. The feed and monitor tests run a real
 * thread and watch it through its handle.
 */
#include "stubs/setup/eventsystem/MsiEventHandler.h"

#include <windows.h>
#include <msi.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallLogGenerator.h"
#include "stubs/setup/eventsystem/InstallMonitor.h"
#include "tests/stubs/setup/eventsystem/FakeSessionDb.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"

namespace {

using Record = RecordingEventSubscriber::Record;

class MsiEventHandlerTest : public ::testing::Test {
protected:
    // The handler's publications as "id arg1|arg2 p1/p3".
    std::vector<std::wstring> Published() const {
        // For example, "5016 A| 0/3" is event 5016 with arg1 "A", an empty arg2, param1 0 and
        // param3 3. param2 is left out, so a change there goes unnoticed.
        std::vector<std::wstring> texts;
        for (const Record& r : recorder_.GetRecords())
            texts.push_back(std::to_wstring(r.id) + L" " + r.arg1 + L"|" + r.arg2 + L" " + std::to_wstring(r.param1) +
                            L"/" + std::to_wstring(r.param3));
        return texts;
    }
    static Event SetProperty(EventId id, const std::wstring& name, const std::wstring& value) {
        return Event(id, name, value);
    }

    // The recorder and the handler are given pointers to the dispatcher and the database, so they
    // are declared after them and destroyed before them.
    EventDispatcher dispatcher_;
    FakeSessionDb db_;
    RecordingEventSubscriber recorder_{&dispatcher_};
    MsiEventHandler handler_{&db_, &dispatcher_};
};

}  // namespace

TEST_F(MsiEventHandlerTest, SubscribesItsEightIdsUntilItIsDestroyed) {
    EventDispatcher dispatcher;
    // Written as numbers, so that a changed constant in EventIds fails the test instead of moving
    // along with it.
    const EventId ids[] = {2004, 5005, 5048, 2005, 2006, 2009, 5045, 2025};
    {
        MsiEventHandler handler(&db_, &dispatcher);
        EXPECT_EQ(L"MsiEventHandler", handler.GetName());
        handler.Subscribe(&dispatcher);
        for (EventId id : ids)
            EXPECT_TRUE(dispatcher.HasSubscribers(id)) << id;
        // The counter-check: a dispatcher that claimed subscribers for any id would pass the loop
        // above.
        EXPECT_FALSE(dispatcher.HasSubscribers(EventIds::DoAction));
    }
    for (EventId id : ids)
        EXPECT_FALSE(dispatcher.HasSubscribers(id)) << id;
}

TEST_F(MsiEventHandlerTest, AddLocalAllSelectsEveryFeatureRow) {
    db_.AddFeature(L"F1", INSTALLSTATE_ABSENT, INSTALLSTATE_UNKNOWN);
    db_.AddFeature(L"F2", INSTALLSTATE_ABSENT, INSTALLSTATE_UNKNOWN);
    db_.AddFeature(L"F3", INSTALLSTATE_LOCAL, INSTALLSTATE_UNKNOWN);
    EXPECT_TRUE(handler_.OnEvent(Event(EventIds::AddLocal, L"all")));
    // The feature requests come first and the property change last. The 3 is INSTALLSTATE_LOCAL;
    // F3 is requested too, although it is local already.
    EXPECT_EQ((std::vector<std::wstring>{L"5016 F1| 0/3", L"5016 F2| 0/3", L"5016 F3| 0/3", L"5012 ADDLOCAL| 0/0"}),
              Published());
    // The property receives the word as it was sent, not the list of features it stood for.
    EXPECT_EQ(L"all", db_.properties[L"ADDLOCAL"]);
}

TEST_F(MsiEventHandlerTest, FeatureListsKeepEmptyPiecesAndTrimNames) {
    db_.AddFeature(L"A", INSTALLSTATE_LOCAL, INSTALLSTATE_UNKNOWN);
    db_.AddFeature(L"B", INSTALLSTATE_SOURCE, INSTALLSTATE_UNKNOWN);
    // "A,,B" has three pieces, so a request with an empty name goes out between A and B. In the
    // Remove case blanks, tabs and line ends are trimmed from the names. The last number is the
    // requested state: 2 absent, 3 local, 4 source, so Reinstall gives 3 for A and 4 for B.
    const struct {
        EventId id;
        const wchar_t* list;
        std::vector<std::wstring> published;
        const wchar_t* property;
    } cases[] = {
        {EventIds::AddLocal, L"A,,B", {L"5016 A| 0/3", L"5016 | 0/3", L"5016 B| 0/3", L"5012 ADDLOCAL| 0/0"}, L"ADDLOCAL"},
        {EventIds::Remove, L" A\t,\r\nB ", {L"5016 A| 0/2", L"5016 B| 0/2", L"5012 REMOVE| 0/0"}, L"REMOVE"},
        // Reinstall asks for the installed state; an unknown feature gets no request.
        {EventIds::Reinstall, L"A,B,Nope", {L"5016 A| 0/3", L"5016 B| 0/4", L"5012 REINSTALL| 0/0"}, L"REINSTALL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        // The recorder gathers across cases; without this the second case would also see the
        // publications of the first.
        recorder_.Clear();
        EXPECT_TRUE(handler_.OnEvent(Event(c.id, c.list)));
        EXPECT_EQ(c.published, Published());
        // The property keeps the list untrimmed, with its blanks and empty pieces.
        EXPECT_EQ(c.list, db_.properties[c.property]);
    }

    recorder_.Clear();
    EXPECT_FALSE(handler_.OnEvent(Event(EventIds::AddLocal, L"")));
    EXPECT_TRUE(Published().empty());
}

TEST_F(MsiEventHandlerTest, SetPropertyPublishesOnlyRealChanges) {
    db_.properties[L"P"] = L"old";
    db_.properties[L"OTHER"] = L"x";

    // Setting the value a property already has succeeds, but neither the session nor the
    // subscribers hear of it.
    EXPECT_TRUE(handler_.OnEvent(SetProperty(EventIds::SetProperty, L"P", L"old")));
    EXPECT_TRUE(Published().empty());
    EXPECT_TRUE(db_.setPropertyCalls.empty());

    // 5005 formats the value, 5048 takes it as it stands.
    EXPECT_TRUE(handler_.OnEvent(SetProperty(EventIds::SetProperty, L"P", L"[OTHER]y")));
    // OTHER holds "x", so "[OTHER]y" is stored as "xy".
    EXPECT_EQ(L"xy", db_.properties[L"P"]);
    EXPECT_TRUE(handler_.OnEvent(SetProperty(EventIds::SetPropertyVerbatim, L"P", L"[OTHER]")));
    EXPECT_EQ(L"[OTHER]", db_.properties[L"P"]);
    // arg2 carries the value before the change: "old" for the first event, "xy" for the second.
    EXPECT_EQ((std::vector<std::wstring>{L"5012 P|old 0/0", L"5012 P|xy 0/0"}), Published());

    // This event carries just the value; the handler supplies the property name REINSTALLMODE.
    EXPECT_TRUE(handler_.OnEvent(Event(EventIds::ReinstallMode, L"omus")));
    EXPECT_EQ(L"omus", db_.properties[L"REINSTALLMODE"]);

    // Nothing to set, or a value the session refused: false, nothing published.
    recorder_.Clear();
    EXPECT_FALSE(handler_.OnEvent(SetProperty(EventIds::SetProperty, L"", L"v")));
    db_.refuseSetProperty = true;
    EXPECT_FALSE(handler_.OnEvent(SetProperty(EventIds::SetProperty, L"P", L"new")));
    EXPECT_TRUE(Published().empty());
}

TEST_F(MsiEventHandlerTest, PseudoPropertiesAreCommandsAndNeverStored) {
    // Each of the two size commands publishes its own new value together with the stored value of
    // the other: 400 with 270, then 370 with 300. The second pair shows 370 and not 400 because
    // the first command stored nothing.
    db_.properties[L"TwDlgHeight"] = L"270";
    db_.properties[L"TwDlgWeight"] = L"370";
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        bool answer;
        std::wstring published;
    } cases[] = {
        {L"TwDlgWeight", L"400", false, L"5055 400|270 0/0"},
        {L"TwDlgHeight", L"300", false, L"5055 370|300 0/0"},
        {L"TwRefreshDlg", L"1", true, L"5031 | 0/0"},
        {L"TwRefreshCost", L"1", false, L"5012 TwRefreshCost| 0/0"},
        {L"TwGifCommand", L"[stop]", false, L"5052 [stop]| 0/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.Clear();
        EXPECT_EQ(c.answer, handler_.OnEvent(SetProperty(EventIds::SetProperty, c.name, c.value)));
        EXPECT_EQ((std::vector<std::wstring>{c.published}), Published());
    }
    EXPECT_TRUE(db_.setPropertyCalls.empty());
    EXPECT_EQ(L"370", db_.properties[L"TwDlgWeight"]);

    // The answer of TwRefreshDlg is that of its publication; names compare exactly.
    recorder_.SetAnswer(EventIds::TwDdxLoadTop, false);
    EXPECT_FALSE(handler_.OnEvent(SetProperty(EventIds::SetPropertyVerbatim, L"TwRefreshDlg", L"1")));
    // In lower case the name is an ordinary property and is stored.
    EXPECT_TRUE(handler_.OnEvent(SetProperty(EventIds::SetProperty, L"twrefreshdlg", L"1")));
    EXPECT_EQ(L"1", db_.properties[L"twrefreshdlg"]);
}

TEST_F(MsiEventHandlerTest, SetTargetPathIsQueuedForTheInstallerThread) {
    EXPECT_TRUE(handler_.OnEvent(Event(EventIds::SetTargetPath, L"INSTALLDIR")));
    // The publication carries the id of the original event, 2009, in param1 and the directory in
    // arg1; the handler's answer is whatever that publication returned.
    EXPECT_EQ((std::vector<std::wstring>{L"5025 INSTALLDIR| 2009/0"}), Published());
    recorder_.SetAnswer(EventIds::TwSchPostAction, false);
    EXPECT_FALSE(handler_.OnEvent(Event(EventIds::SetTargetPath, L"INSTALLDIR")));
}

TEST_F(MsiEventHandlerTest, EventFeedsMakeOneMonitorAndOneLogSummary) {
    EventDispatcher dispatcher;
    HANDLE monitorThread = nullptr;
    {
        MsiEventHandler handler(&db_, &dispatcher);
        handler.Subscribe(&dispatcher);
        // A feed name the handler does not know is refused before a monitor or generator is made.
        EXPECT_FALSE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"Other")));
        EXPECT_EQ(nullptr, handler.GetInstallMonitor());
        EXPECT_EQ(nullptr, handler.GetInstallLogGenerator());

        // Two progress mappings: one monitor, its thread started once.
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"TwGlobalProgress")));
        InstallMonitor* monitor = handler.GetInstallMonitor();
        ASSERT_NE(nullptr, monitor);
        ASSERT_NE(nullptr, monitor->GetThread());
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"TwGlobalProgress")));
        EXPECT_EQ(monitor, handler.GetInstallMonitor());
        EXPECT_EQ(1280, monitor->GetSequenceStart());
        EXPECT_EQ(&dispatcher, monitor->GetDispatcher());
        // A thread handle is signalled once the thread has ended, so a timeout at zero wait means
        // that it is still running.
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(monitor->GetThread(), 0));
        // The handler goes away at the end of the block, so the test keeps a handle of its own to
        // wait on afterwards.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), monitor->GetThread(), GetCurrentProcess(), &monitorThread,
                                    SYNCHRONIZE, FALSE, 0));

        // The text and the data log share one generator.
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"TwInstallTextLog")));
        InstallLogGenerator* generator = handler.GetInstallLogGenerator();
        ASSERT_NE(nullptr, generator);
        EXPECT_TRUE(generator->HasTextOutput());
        EXPECT_FALSE(generator->HasDataOutput());
        EXPECT_TRUE(dispatcher.Publish(Event(EventIds::StartEventFeed, L"TwInstallDataLog")));
        EXPECT_EQ(generator, handler.GetInstallLogGenerator());
        // Starting the data log adds an output to the generator that already writes the text log.
        EXPECT_TRUE(generator->HasDataOutput());

        for (EventId id : {EventIds::ActionStarted, EventIds::TwResetProgress, EventIds::ActionText})
            EXPECT_TRUE(dispatcher.HasSubscribers(id)) << id;
    }
    // The handler's end stopped the thread and took both off the dispatcher.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(monitorThread, 0));
    CloseHandle(monitorThread);
    for (EventId id : {EventIds::ActionStarted, EventIds::TwResetProgress, EventIds::ActionText})
        EXPECT_FALSE(dispatcher.HasSubscribers(id)) << id;
}

TEST_F(MsiEventHandlerTest, EventFeedsNeedTheSessionAdapter) {
    EventDispatcher dispatcher;
    // Without a session database the feeds have nothing to work on, so each is refused and no
    // monitor is left behind.
    MsiEventHandler handler(nullptr, &dispatcher);
    for (const wchar_t* feed : {L"TwGlobalProgress", L"TwInstallTextLog", L"TwInstallDataLog"})
        EXPECT_FALSE(handler.OnEvent(Event(EventIds::StartEventFeed, feed))) << feed;
    EXPECT_EQ(nullptr, handler.GetInstallMonitor());
}

TEST(InstallMonitorTest, StopEndsTheThreadAndMayRepeat) {
    InstallMonitor monitor(0, nullptr, 1280);
    EXPECT_EQ(nullptr, monitor.GetThread());
    // Stop before the first Start must do no harm.
    monitor.Stop();
    ASSERT_TRUE(monitor.Start());
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), monitor.GetThread(), GetCurrentProcess(), &thread, SYNCHRONIZE,
                                FALSE, 0));
    // Start on a running monitor reports success.
    EXPECT_TRUE(monitor.Start());
    monitor.Stop();
    // Stop must wait for the thread's end, since the duplicate is tested here with no waiting
    // time.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0));
    EXPECT_EQ(nullptr, monitor.GetThread());
    CloseHandle(thread);
    monitor.Stop();
    // A stopped monitor starts again.
    EXPECT_TRUE(monitor.Start());
}
