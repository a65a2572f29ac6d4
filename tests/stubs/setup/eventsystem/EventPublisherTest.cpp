/*
 * Checks which events a publisher sends for given ControlEvent rows, in what order and with which
 * arguments, without threads or a real package. Rows go in through OnRow, PublishAll walks the
 * list and sends events through the dispatcher, and a recorder subscribed there keeps them and
 * gives the answers a test has set. The fake database supplies properties, features and
 * conditions; a condition that was not entered as true fails. Publishing leaves the list as it is
 * and the recorder keeps adding, so a test with several runs clears whichever of the two it wants
 * empty.
 */
#include "stubs/setup/eventsystem/EventPublisher.h"

#include <gtest/gtest.h>
#include <msi.h>
#include <string>
#include <vector>

#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "tests/stubs/setup/eventsystem/FakeSessionDb.h"
#include "tests/stubs/setup/eventsystem/RecordingEventSubscriber.h"

namespace {

using Record = RecordingEventSubscriber::Record;

// What a test expects of one published event.
struct Published {
    // Arguments left out of the braces are empty strings and are still compared, so
    // {EventIds::Reset} expects an event without arguments.
    EventId id;
    std::wstring arg1;
    std::wstring arg2;
};

class EventPublisherTest : public ::testing::Test {
protected:
    EventPublisherTest() { dispatcher_.LoadEventNames(); }

    // The values follow the column order of the publisher's query: Dialog_, Control_, Event,
    // Argument, Condition.
    void AddRow(const std::wstring& event, const std::wstring& argument, const std::wstring& condition = L"") {
        publisher_.OnRow({L"D1", L"B1", event, argument, condition});
    }
    // Compares everything recorded since the last Clear, order included. The size assertion leaves
    // this helper before the loop could index past the shorter list, but the calling test goes on.
    void ExpectPublished(const std::vector<Published>& expected) {
        const std::vector<Record> records = recorder_.GetRecords();
        ASSERT_EQ(expected.size(), records.size()) << Describe(records);
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i].id, records[i].id);
            EXPECT_EQ(expected[i].arg1, records[i].arg1);
            EXPECT_EQ(expected[i].arg2, records[i].arg2);
        }
    }
    static std::string Describe(const std::vector<Record>& records) {
        std::string text = "published:";
        for (const Record& r : records)
            text += " " + std::to_string(r.id);
        return text;
    }

    // The recorder and the publisher are built with the addresses of the dispatcher and the
    // database, so these two must stay declared ahead of them.
    EventDispatcher dispatcher_;
    FakeSessionDb db_;
    RecordingEventSubscriber recorder_{&dispatcher_};
    EventPublisher publisher_{&db_, &dispatcher_};
};

}  // namespace

TEST_F(EventPublisherTest, OnRowBuildsTheEventOfEachRow) {
    AddRow(L"[P1]", L"v", L"C1");
    AddRow(L"SetProperty", L"v2");
    AddRow(L"SpawnWaitDialog", L"Wait", L"Done");
    AddRow(L"DoAction", L"A1", L"C2");
    AddRow(L"NoSuchEvent", L"x");
    const ControlEventList& entries = publisher_.GetEntries();
    ASSERT_EQ(5u, entries.size());
    // A name in brackets becomes SetProperty with the property in Arg1 and the value in Arg2; the
    // spelled-out SetProperty names no property, so Arg1 stays empty. SpawnWaitDialog takes its
    // condition along in Arg2, while DoAction does not. An unknown name gets id 0 and keeps its
    // entry.
    const Published expected[] = {
        {EventIds::SetProperty, L"P1", L"v"}, {EventIds::SetProperty, L"", L"v2"},
        {EventIds::SpawnWaitDialog, L"Wait", L"Done"}, {EventIds::DoAction, L"A1", L""}, {0, L"x", L""},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, entries[i].event.Id);
        EXPECT_EQ(expected[i].arg1, entries[i].event.Arg1);
        EXPECT_EQ(expected[i].arg2, entries[i].event.Arg2);
        EXPECT_EQ(L"D1", entries[i].dialog);
        EXPECT_EQ(L"B1", entries[i].control);
        EXPECT_EQ(0, entries[i].event.Value + entries[i].event.Param1 + entries[i].event.Param2 + entries[i].event.Param3);
    }
    // The condition stays with the entry, even for events that do not carry it as an argument.
    EXPECT_EQ(L"C1", entries[0].condition);
}

TEST_F(EventPublisherTest, DialogEventsComeLastAndTheLaterOneWins) {
    AddRow(L"DoAction", L"A1");
    AddRow(L"EndDialog", L"Return");
    AddRow(L"[P1]", L"v");
    AddRow(L"NewDialog", L"D2");
    AddRow(L"NewDialog", L"D3", L"Holds");
    AddRow(L"NewDialog", L"D4", L"Fails");
    AddRow(L"[P2]", L"w", L"Fails");
    db_.conditions[L"Holds"] = true;
    // First argument: leave out an EndDialog. Second: evaluate the conditions. Here EndDialog
    // gives way to D2 and D2 to D3; D4 fails its condition and so does not replace D3, which goes
    // out after the other events.
    EXPECT_TRUE(publisher_.PublishAll(false, true));
    ExpectPublished({{EventIds::DoAction, L"A1"}, {EventIds::SetProperty, L"P1", L"v"}, {EventIds::NewDialog, L"D3"}});
}

TEST_F(EventPublisherTest, KeepEndDialogDropsOnlyAnEndDialog) {
    AddRow(L"EndDialog", L"Return");
    EXPECT_TRUE(publisher_.PublishAll(true, true));
    ExpectPublished({});

    // The list still holds the EndDialog, so this run meets both rows and sends only the
    // SpawnDialog.
    AddRow(L"SpawnDialog", L"S1");
    EXPECT_TRUE(publisher_.PublishAll(true, true));
    ExpectPublished({{EventIds::SpawnDialog, L"S1"}});
}

TEST_F(EventPublisherTest, ARefusedActionEndsTheRunWithoutTheDialogEvent) {
    const struct {
        const wchar_t* event;
        EventId id;
        // What is recorded up to the refusal. Neither the [P1] row after it nor the NewDialog held
        // back since the first row appears; a refused SetTargetPath is followed by a Reset.
        std::vector<Published> expected;
    } cases[] = {
        {L"DoAction", EventIds::DoAction, {{EventIds::DoAction, L"X"}}},
        {L"SetTargetPath", EventIds::SetTargetPath, {{EventIds::SetTargetPath, L"X"}, {EventIds::Reset}}},
        {L"SpawnWaitDialog", EventIds::SpawnWaitDialog, {{EventIds::SpawnWaitDialog, L"X", L"Fails"}}},
        {L"CheckExistingTargetPath", EventIds::CheckExistingTargetPath, {{EventIds::CheckExistingTargetPath, L"X"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        recorder_.Clear();
        recorder_.SetAnswer(c.id, false);
        publisher_.GetEntries().clear();
        AddRow(L"NewDialog", L"Next");
        // SpawnWaitDialog goes out only while its condition fails, so it needs one to be published
        // and refused at all.
        AddRow(c.event, L"X", c.id == EventIds::SpawnWaitDialog ? L"Fails" : L"");
        AddRow(L"[P1]", L"v");
        // A refusal ends the run early, but the result is still true.
        EXPECT_TRUE(publisher_.PublishAll(false, true));
        ExpectPublished(c.expected);
        // Answers stay set in the recorder, so the refusal is taken back before the next case.
        recorder_.SetAnswer(c.id, true);
    }

    // Any other refused event does not end the run.
    recorder_.Clear();
    recorder_.SetAnswer(EventIds::SetProperty, false);
    publisher_.GetEntries().clear();
    AddRow(L"[P1]", L"v");
    AddRow(L"EndDialog", L"Return");
    EXPECT_TRUE(publisher_.PublishAll(false, true));
    ExpectPublished({{EventIds::SetProperty, L"P1", L"v"}, {EventIds::EndDialog, L"Return"}});
}

TEST_F(EventPublisherTest, SpawnWaitDialogIsPublishedOnlyWhileItsConditionFails) {
    db_.conditions[L"Ready"] = true;
    // An empty condition counts as fulfilled, so there is nothing to wait for. W3 is left out for
    // naming CostingComplete, although its condition fails here too, and W4 because Ready holds.
    AddRow(L"SpawnWaitDialog", L"W1", L"");
    AddRow(L"SpawnWaitDialog", L"W2", L"Done");
    AddRow(L"SpawnWaitDialog", L"W3", L"CostingComplete = 1");
    AddRow(L"SpawnWaitDialog", L"W4", L"Ready");
    EXPECT_TRUE(publisher_.PublishAll(false, true));
    ExpectPublished({{EventIds::SpawnWaitDialog, L"W2", L"Done"}});

    // Without evaluation only the wait for costing is left out.
    recorder_.Clear();
    EXPECT_TRUE(publisher_.PublishAll(false, false));
    ExpectPublished({{EventIds::SpawnWaitDialog, L"W1", L""},
                     {EventIds::SpawnWaitDialog, L"W2", L"Done"},
                     {EventIds::SpawnWaitDialog, L"W4", L"Ready"}});
}

TEST_F(EventPublisherTest, EventsControlHandsTheRunToTheNamedControl) {
    AddRow(L"[P1]", L"1");
    AddRow(L"NewDialog", L"D2");
    // Looks like a property assignment but is published as RunControlEvents with the control's
    // name. The [P2] row after it and the pending NewDialog are not published.
    AddRow(L"[TwEventsControl]", L"Other");
    AddRow(L"[P2]", L"2");
    recorder_.SetAnswer(EventIds::RunControlEvents, false);
    // The result is the answer the subscriber gave to RunControlEvents: false here, true below.
    EXPECT_FALSE(publisher_.PublishAll(false, true));
    ExpectPublished({{EventIds::SetProperty, L"P1", L"1"}, {EventIds::RunControlEvents, L"Other"}});

    recorder_.SetAnswer(EventIds::RunControlEvents, true);
    EXPECT_TRUE(publisher_.PublishAll(false, true));
}

TEST_F(EventPublisherTest, DiskSpaceConditionsRecomputeCostsOnlyForPendingInstalls) {
    const struct {
        const char* name;
        // Of the values tried, only "0", costing under way, leads to a validation; "1" and an
        // empty property do not.
        const wchar_t* costingComplete;
        // Local, source, default and advertised count as pending installs; absent and unknown do
        // not.
        int action;  // of the one feature
        // The property has to be named as such: with a $ in front it is a component's state, and
        // between quotes it is plain text.
        const wchar_t* condition;
        bool evaluate;
        bool validates;
    } cases[] = {
        {"local", L"0", INSTALLSTATE_LOCAL, L"OutOfDiskSpace = 1", true, true},
        {"no-rollback space", L"0", INSTALLSTATE_LOCAL, L"NOT OutOfNoRbDiskSpace", true, true},
        {"source", L"0", INSTALLSTATE_SOURCE, L"OutOfDiskSpace", true, true},
        {"default", L"0", INSTALLSTATE_DEFAULT, L"OutOfDiskSpace", true, true},
        {"advertise", L"0", INSTALLSTATE_ADVERTISED, L"OutOfDiskSpace", true, true},
        {"without evaluation", L"0", INSTALLSTATE_LOCAL, L"OutOfDiskSpace", false, true},
        {"only removals", L"0", INSTALLSTATE_ABSENT, L"OutOfDiskSpace", true, false},
        {"unchanged", L"0", INSTALLSTATE_UNKNOWN, L"OutOfDiskSpace", true, false},
        {"costing done", L"1", INSTALLSTATE_LOCAL, L"OutOfDiskSpace", true, false},
        {"costing not started", L"", INSTALLSTATE_LOCAL, L"OutOfDiskSpace", true, false},
        {"a component named so", L"0", INSTALLSTATE_LOCAL, L"$OutOfDiskSpace", true, false},
        {"a string", L"0", INSTALLSTATE_LOCAL, L"\"OutOfDiskSpace\"", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSessionDb db;
        db.properties[L"CostingComplete"] = c.costingComplete;
        db.AddFeature(L"F1", INSTALLSTATE_ABSENT, c.action);
        // Makes the [P1] row pass in each case, so the cases differ only in what comes before it.
        db.conditions[c.condition] = true;
        recorder_.Clear();
        EventPublisher publisher(&db, &dispatcher_);
        publisher.OnRow({L"D1", L"B1", L"[P1]", L"v", c.condition});
        EXPECT_TRUE(publisher.PublishAll(false, c.evaluate));
        std::vector<Published> expected;
        // The validation and the notice of changed costs precede the row's own event, because its
        // condition depends on the result.
        if (c.validates)
            expected = {{EventIds::DoAction, L"InstallValidate"}, {EventIds::CostsChanged}};
        expected.push_back({EventIds::SetProperty, L"P1", L"v"});
        ExpectPublished(expected);
    }
}

TEST_F(EventPublisherTest, AnActionCanAskTheTopDialogToReload) {
    db_.properties[L"TwRefreshDlg"] = L"1";
    AddRow(L"DoAction", L"A1");
    AddRow(L"DoAction", L"A2");
    EXPECT_TRUE(publisher_.PublishAll(false, true));
    ExpectPublished({{EventIds::DoAction, L"A1"}, {EventIds::SetProperty, L"TwRefreshDlg", L"1"},
                     {EventIds::DoAction, L"A2"}});
    // The property is cleared once the request has been passed on, so A2 does not bring a second
    // reload.
    EXPECT_EQ(L"", db_.properties[L"TwRefreshDlg"]);
}

TEST_F(EventPublisherTest, AControlWithoutRowsPublishesOnlyItsCancelRequest) {
    EXPECT_FALSE(publisher_.PublishControlEvents(L"Dlg'1", L"B1", false));
    ExpectPublished({{EventIds::ControlWithoutEvents}});
    // The names travel as bound values of the query.
    ASSERT_EQ(1u, db_.tableCalls.size());
    const FakeSessionDb::TableCall& call = db_.tableCalls[0];
    EXPECT_EQ(L"ControlEvent", call.table);
    EXPECT_EQ((std::vector<std::wstring>{L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition"}), call.columns);
    // The query text itself must not contain the dialog's name; it arrives as the first parameter,
    // the control as the second.
    EXPECT_EQ(std::wstring::npos, call.where.find(L"Dlg"));
    ASSERT_EQ(2u, call.parameters.size());
    EXPECT_EQ(L"Dlg'1", call.parameters[0].text);
    EXPECT_EQ(L"B1", call.parameters[1].text);

    // An empty list publishes nothing and succeeds.
    recorder_.Clear();
    // The event for a control without rows comes from PublishControlEvents, which also returned
    // false; PublishAll alone knows nothing of it.
    EXPECT_TRUE(publisher_.PublishAll(false, true));
    ExpectPublished({});
}

TEST_F(EventPublisherTest, ShouldPublishTellsWhichRowsToLeaveOut) {
    db_.conditions[L"Holds"] = true;
    const struct {
        const wchar_t* event;
        const wchar_t* condition;
        bool leftOut;
    } cases[] = {
        {L"DoAction", L"", false},         {L"DoAction", L"Holds", false},
        {L"DoAction", L"Fails", true},     {L"SpawnWaitDialog", L"", true},
        {L"SpawnWaitDialog", L"Holds", true}, {L"SpawnWaitDialog", L"Fails", false},
        {L"SpawnWaitDialog", L"CostingComplete", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.event) + L" " + c.condition);
        publisher_.GetEntries().clear();
        AddRow(c.event, L"X", c.condition);
        // The result reads the other way round from the method's name: true means that the row is
        // left out. DoAction is left out when its condition fails, SpawnWaitDialog when it holds,
        // is empty or names CostingComplete.
        EXPECT_EQ(c.leftOut, publisher_.ShouldPublish(publisher_.GetEntries()[0]));
    }
    EXPECT_TRUE(EventPublisher::MentionsCostingComplete(L"NOT CostingComplete"));
    // With & in front it is the state of a feature of that name, not the property.
    EXPECT_FALSE(EventPublisher::MentionsCostingComplete(L"&CostingComplete=3"));
}
