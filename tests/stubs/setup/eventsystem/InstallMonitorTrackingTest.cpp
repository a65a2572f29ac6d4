/*
 * Drives an InstallMonitor by hand and checks the global progress it publishes in answer. A test
 * builds a weighted action tree, gives it to AdoptEstimate and then calls OnEvent as the
 * installer's messages would arrive. The recorder sits on the same dispatcher and keeps the total,
 * position and end events in order, so the checks read positions from there. The result of OnEvent
 * is checked separately, because it does not tell whether a position was published: the end of A
 * publishes 100 and still answers false.
 */
#include "stubs/setup/eventsystem/InstallMonitor.h"

#include "platform/core/ThreadStart.h"
#include "tests/stubs/setup/eventsystem/RecordingDispatcher.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Builds a tree level by level; ranges propagate to the ancestors as the
// estimate's do.
class TreeBuilder {
public:
    // The root is the first level, so Add works before any Open. Levels hold raw pointers; the
    // nodes belong to the tree under root_.
    TreeBuilder() : root_(std::make_unique<ProgressRangeNode>(L"INSTALL")) { levels_.push_back({root_.get(), nullptr}); }

    ProgressRangeNode* Add(const wchar_t* name, uint64_t range) {
        Level& level = levels_.back();
        auto node = std::make_unique<ProgressRangeNode>(name);
        // The first node of a level becomes the parent's first child, a later one follows its
        // sibling. Ownership moves into the tree here, so from now on the node is reached through
        // the returned pointer.
        ProgressRangeNode* added =
            level.last ? level.last->SetNext(std::move(node)) : level.parent->SetFirstChild(std::move(node));
        level.last = added;
        // Comes after the linking, since a detached node has no ancestors to pass its range to.
        added->AddRange(range, true);
        return added;
    }
    // Adds a node and goes down into it.
    ProgressRangeNode* Open(const wchar_t* name, uint64_t range, bool script = false) {
        ProgressRangeNode* node = Add(name, range);
        node->SetScript(script);
        levels_.push_back({node, nullptr});
        return node;
    }
    // Pairs with Open. The outer level still has the opened node as its last one, so the next Add
    // becomes that node's sibling. The root level must stay, because Add reads levels_.back().
    void Close() { levels_.pop_back(); }
    // The last call on a builder: the levels still point into the tree that the caller now owns.
    std::unique_ptr<ProgressRangeNode> Take() { return std::move(root_); }

private:
    struct Level {
        ProgressRangeNode* parent;
        ProgressRangeNode* last;
    };
    std::unique_ptr<ProgressRangeNode> root_;
    std::vector<Level> levels_;
};

Event Started(const wchar_t* action) { return Event(EventIds::ActionStarted, action); }
Event Ended(const wchar_t* action) { return Event(EventIds::ActionEnded, action); }
Event StartMessage(const wchar_t* action) { return Event(EventIds::ActionStartMessage, action); }
// A backward value of 0 opens a forward phase and 1 a rollback phase; ticks is the number of ticks
// the phase is announced to take.
Event Reset(int32_t ticks, int32_t backward) {
    Event event(EventIds::TwResetProgress);
    event.Param1 = ticks;
    event.Param2 = backward;
    return event;
}
Event Ticks(int32_t ticks) {
    Event event(EventIds::TwProgressReport);
    event.Param1 = ticks;
    return event;
}

// Param1 is the high half and Param2 the low one. The casts to uint32_t keep a negative low half
// from spreading its sign over the high half: 1 and -1 give 0x1FFFFFFFF.
uint64_t Joined(const Event& event) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(event.Param1)) << 32) | static_cast<uint32_t>(event.Param2);
}

class InstallMonitorTrackingTest : public ::testing::Test {
protected:
    InstallMonitorTrackingTest()
        : recorder_(dispatcher_,
                    {EventIds::GlobalProgressTotal, EventIds::GlobalProgressPosition, EventIds::GlobalProgressEnd},
                    false) {}

    // A(100), B(1000), C(100): total 1200.
    static std::unique_ptr<ProgressRangeNode> ThreeActions() {
        TreeBuilder tree;
        tree.Add(L"A", 100);
        tree.Add(L"B", 1000);
        tree.Add(L"C", 100);
        return tree.Take();
    }

    std::vector<uint64_t> Positions() const {
        std::vector<uint64_t> positions;
        for (const Event& event : recorder_.events) {
            if (event.Id == EventIds::GlobalProgressPosition)
                positions.push_back(Joined(event));
        }
        return positions;
    }
    // Gives 0 both for no position at all and for a published 0; compare Positions() where the
    // difference matters.
    uint64_t LastPosition() const {
        const std::vector<uint64_t> positions = Positions();
        return positions.empty() ? 0 : positions.back();
    }
    // 5041 once, before any 5042; 5043 at most once and last.
    void ExpectOrder() const {
        int totals = 0;
        int ends = 0;
        for (size_t i = 0; i < recorder_.events.size(); ++i) {
            const Event& event = recorder_.events[i];
            if (event.Id == EventIds::GlobalProgressTotal) {
                EXPECT_EQ(0u, i) << "5041 comes first";
                ++totals;
            }
            if (event.Id == EventIds::GlobalProgressEnd) {
                EXPECT_EQ(recorder_.events.size() - 1, i) << "5043 comes last";
                ++ends;
            }
        }
        // Needs a total, so a test can call this only after a tree was adopted and an action
        // message came in.
        EXPECT_EQ(1, totals);
        // No end is accepted too, for sequences that stop before the last action has ended, as the
        // rollback does.
        EXPECT_LE(ends, 1);
    }

    // The dispatcher is declared first and so destroyed last, after the recorder and the monitor
    // that hold on to it.
    RecordingDispatcher dispatcher_;
    EventIdRecorder recorder_;
    InstallMonitor monitor_{0, &dispatcher_, 1280};
};

}  // namespace

TEST_F(InstallMonitorTrackingTest, ActionsMoveThePositionUpToTheTotalThenEnd) {
    monitor_.AdoptEstimate(ThreeActions());
    EXPECT_TRUE(recorder_.events.empty()) << "nothing is published before an action message";

    EXPECT_FALSE(monitor_.OnEvent(Started(L"A")));
    // The start of A publishes the total alone; with nothing completed yet there is no position to
    // show.
    ASSERT_EQ(1u, recorder_.events.size());
    EXPECT_EQ(1200u, Joined(recorder_.events[0]));
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"A")));
    EXPECT_TRUE(monitor_.OnEvent(StartMessage(L"B")));  // 5040 advances too
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"B")));
    EXPECT_FALSE(monitor_.OnEvent(Started(L"C")));
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"C")));

    // Running sums of the ranges: 100, then 100 + 1000, then 1100 + 100. The last one equals the
    // total and brings the end event.
    EXPECT_EQ((std::vector<uint64_t>{100, 1100, 1200}), Positions());
    ASSERT_FALSE(recorder_.events.empty());
    EXPECT_EQ(EventIds::GlobalProgressEnd, recorder_.events.back().Id);
    ExpectOrder();

    // After 5043 there is no cursor: the tracked events answer false and publish nothing.
    const size_t published = recorder_.events.size();
    // The backward reset is in the list because it answers true as long as there is a cursor.
    for (const Event& event : {Started(L"A"), Ended(L"C"), StartMessage(L"A"), Reset(10, 0), Reset(10, 1)})
        EXPECT_FALSE(monitor_.OnEvent(event)) << event.Id;
    EXPECT_FALSE(monitor_.OnEvent(Ticks(5)));
    EXPECT_EQ(published, recorder_.events.size());
}

TEST_F(InstallMonitorTrackingTest, AStartFurtherOnCompletesTheSkippedActions) {
    monitor_.AdoptEstimate(ThreeActions());
    EXPECT_FALSE(monitor_.OnEvent(Started(L"C")));  // A and B were skipped by their conditions
    // One start published two positions, 100 for A and 1100 for B. C itself has only begun, so its
    // 100 is still open.
    EXPECT_EQ(1100u, LastPosition());
    EXPECT_FALSE(monitor_.OnEvent(Started(L"Unknown")));  // a nested start inside leaf C
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"Unknown")));
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"C")));
    EXPECT_EQ((std::vector<uint64_t>{100, 1100, 1200}), Positions());
    ExpectOrder();
}

TEST_F(InstallMonitorTrackingTest, APendingNestedEndDoesNotMoveTheCursor) {
    monitor_.AdoptEstimate(ThreeActions());
    monitor_.OnEvent(Started(L"A"));
    monitor_.OnEvent(Ended(L"A"));
    monitor_.OnEvent(Started(L"B"));
    // A custom action that B runs: its start is pending while B is a leaf.
    monitor_.OnEvent(Started(L"C"));
    // C is a real node further on, and with no action open its start would skip ahead to it. Here
    // B is still open, so the start counts as nested and this end merely cancels it.
    monitor_.OnEvent(Ended(L"C"));
    EXPECT_EQ((std::vector<uint64_t>{100}), Positions()) << "the nested end of C must not complete B or C";
    monitor_.OnEvent(Ended(L"B"));
    EXPECT_EQ(1100u, LastPosition());
}

TEST_F(InstallMonitorTrackingTest, EventsBeforeTheEstimateReplayInOrderOnce) {
    // On the publishing thread while the estimate runs: all queued, nothing published.
    EXPECT_FALSE(monitor_.OnEvent(Started(L"A")));
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"A")));
    EXPECT_FALSE(monitor_.OnEvent(StartMessage(L"B")));  // no cursor yet: no effect
    EXPECT_FALSE(monitor_.OnEvent(Started(L"B")));
    EXPECT_FALSE(monitor_.OnEvent(Reset(10, 0)));
    EXPECT_FALSE(monitor_.OnEvent(Ticks(5)));  // no phase yet: no effect
    EXPECT_TRUE(recorder_.events.empty());

    // The estimate thread hands its tree over and replays under the lock.
    struct Handover {
        // Carries the monitor and the tree through the single void pointer of a thread routine.
        // Run moves the tree out, so it can be used once.
        InstallMonitor* monitor;
        std::unique_ptr<ProgressRangeNode> tree;
        static DWORD WINAPI Run(void* argument) {
            Handover* self = static_cast<Handover*>(argument);
            self->monitor->AdoptEstimate(std::move(self->tree));
            return 0;
        }
    } handover{&monitor_, ThreeActions()};
    HANDLE thread = StartThread(&Handover::Run, &handover);
    ASSERT_NE(nullptr, thread);
    // The checks below read what the other thread published, and handover lives on this stack, so
    // the thread has to be finished first.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);

    ASSERT_FALSE(recorder_.events.empty());
    EXPECT_EQ(EventIds::GlobalProgressTotal, recorder_.events[0].Id);
    // Only the end of A moved the position. Had the early Ticks(5) been queued as well, the replay
    // would have gone on to 100 + 5 * 100 = 600.
    EXPECT_EQ((std::vector<uint64_t>{100}), Positions());
    // The replayed 5008 opened B's forward phase: 100 units a tick.
    EXPECT_TRUE(monitor_.OnEvent(Ticks(3)));
    EXPECT_EQ(400u, LastPosition());
    monitor_.OnEvent(Ended(L"B"));
    monitor_.OnEvent(Started(L"C"));
    monitor_.OnEvent(Ended(L"C"));
    // The end of B lifts the position from 400 to 1100 at once, however many of its ticks came.
    EXPECT_EQ((std::vector<uint64_t>{100, 400, 1100, 1200}), Positions());
    ExpectOrder();
}

TEST_F(InstallMonitorTrackingTest, ForwardTicksOnlyRiseAndStopAtTheTotal) {
    monitor_.AdoptEstimate(ThreeActions());
    monitor_.OnEvent(Started(L"A"));
    monitor_.OnEvent(Ended(L"A"));
    monitor_.OnEvent(Started(L"B"));
    EXPECT_FALSE(monitor_.OnEvent(Reset(10, 0)));  // B's 1000 units over 10 ticks
    EXPECT_TRUE(monitor_.OnEvent(Ticks(2)));
    // A report of no ticks is not taken and adds no position between 300 and 1000.
    EXPECT_FALSE(monitor_.OnEvent(Ticks(0)));
    EXPECT_TRUE(monitor_.OnEvent(Ticks(7)));
    // At 100 units a tick, 2 ticks lead from 100 to 300 and 7 more to 1000.
    EXPECT_EQ((std::vector<uint64_t>{100, 300, 1000}), Positions());
    // Ticks past the phase (Wine sends them late) end at the total, not past it.
    EXPECT_TRUE(monitor_.OnEvent(Ticks(50)));
    // Unlimited, the 50 ticks would give 1000 + 50 * 100 = 6000.
    EXPECT_EQ(1200u, LastPosition());
    // The end of B completes less than what was shown: no step back.
    monitor_.OnEvent(Ended(L"B"));
    monitor_.OnEvent(Started(L"C"));
    monitor_.OnEvent(Ended(L"C"));
    // The strict comparison below also rules out repeats: the end of B computes 1100 and the end
    // of C 1200, and neither is published again after the 1200 already shown.
    const std::vector<uint64_t> positions = Positions();
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT(positions[i - 1], positions[i]) << "at " << i;
    EXPECT_EQ(1200u, positions.back());
    ExpectOrder();
    // The action's end closed the forward phase.
    EXPECT_FALSE(monitor_.OnEvent(Ticks(1)));
}

TEST_F(InstallMonitorTrackingTest, RollbackGoesDownAndStopsAtZero) {
    monitor_.AdoptEstimate(ThreeActions());
    monitor_.OnEvent(Started(L"A"));
    monitor_.OnEvent(Ended(L"A"));
    monitor_.OnEvent(Started(L"B"));
    monitor_.OnEvent(Reset(10, 0));
    monitor_.OnEvent(Ticks(3));
    ASSERT_EQ(400u, LastPosition());

    EXPECT_TRUE(monitor_.OnEvent(Reset(4, 1)));  // 400 units back over 4 ticks
    EXPECT_FALSE(monitor_.OnEvent(Started(L"C")));  // action messages are not followed backward
    // If this were followed, B would be completed and the position would jump to 1100 in the
    // middle of the rollback.
    EXPECT_FALSE(monitor_.OnEvent(Ended(L"B")));
    EXPECT_TRUE(monitor_.OnEvent(Ticks(1)));
    EXPECT_EQ(300u, LastPosition());
    EXPECT_TRUE(monitor_.OnEvent(Ticks(2)));
    // Each tick takes 400 / 4 = 100 units: one leads from 400 to 300, two more to 100.
    EXPECT_EQ(100u, LastPosition());
    EXPECT_TRUE(monitor_.OnEvent(Ticks(20)));  // more ticks than announced: 0, not a wrap
    EXPECT_EQ(0u, LastPosition());
    EXPECT_EQ((std::vector<uint64_t>{100, 400, 300, 100, 0}), Positions());
    ExpectOrder();
}

TEST_F(InstallMonitorTrackingTest, ABackwardResetWithoutTicksKeepsThePosition) {
    monitor_.AdoptEstimate(ThreeActions());
    monitor_.OnEvent(Started(L"A"));
    monitor_.OnEvent(Ended(L"A"));
    // Neither count can divide the 100 units into steps. The phase still opens and takes its
    // ticks, but they move nothing. The second round runs on the same monitor, already in a
    // backward phase.
    for (int32_t ticks : {0, -5}) {
        EXPECT_TRUE(monitor_.OnEvent(Reset(ticks, 1))) << ticks;
        EXPECT_TRUE(monitor_.OnEvent(Ticks(3))) << ticks;
        EXPECT_EQ(100u, LastPosition()) << ticks;
    }
}

TEST_F(InstallMonitorTrackingTest, AScriptExecutionFollowsItsCopies) {
    // InstallInitialize, InstallFiles, InstallExecute (copy of InstallFiles), InstallFinalize.
    TreeBuilder tree;
    tree.Add(L"InstallInitialize", 10);
    tree.Add(L"InstallFiles", 20);
    // The script node has 30 units of its own besides the 400 of its child, 430 together. The
    // whole tree comes to 10 + 20 + 430 + 40 = 500.
    tree.Open(L"InstallExecute", 30, true);
    tree.Add(L"InstallFiles", 400);
    tree.Close();
    tree.Add(L"InstallFinalize", 40);
    monitor_.AdoptEstimate(tree.Take());

    monitor_.OnEvent(Started(L"InstallInitialize"));
    monitor_.OnEvent(Ended(L"InstallInitialize"));
    monitor_.OnEvent(Started(L"InstallFiles"));
    monitor_.OnEvent(Ended(L"InstallFiles"));
    EXPECT_TRUE(monitor_.OnEvent(Started(L"InstallExecute"))) << "entering a script execution";
    // The script's copy: its phase covers what is left of the script node.
    monitor_.OnEvent(Started(L"InstallFiles"));
    monitor_.OnEvent(Reset(43, 0));
    EXPECT_TRUE(monitor_.OnEvent(Ticks(1)));
    // The phase starts at 30 and spreads the script's 430 units over 43 ticks, so one tick adds
    // 10.
    EXPECT_EQ(40u, LastPosition());
    monitor_.OnEvent(Ended(L"InstallFiles"));
    // Completing the copy gives 30 + 400; the script's own 30 units stay open until InstallExecute
    // ends.
    EXPECT_EQ(430u, LastPosition());
    // The copy's end stays inside the script: its phase goes on, below what was shown.
    EXPECT_TRUE(monitor_.OnEvent(Ticks(1)));
    // The second tick brings the phase to 50 only, so the higher position already shown stands,
    // although the tick is taken.
    EXPECT_EQ(430u, LastPosition());
    monitor_.OnEvent(Ended(L"InstallExecute"));
    EXPECT_EQ(460u, LastPosition());
    monitor_.OnEvent(Started(L"InstallFinalize"));
    monitor_.OnEvent(Ended(L"InstallFinalize"));
    EXPECT_EQ(500u, LastPosition());
    ASSERT_FALSE(recorder_.events.empty());
    EXPECT_EQ(EventIds::GlobalProgressEnd, recorder_.events.back().Id);
    ExpectOrder();
}

TEST_F(InstallMonitorTrackingTest, WithoutATreeOrADispatcherNothingIsTaken) {
    monitor_.AdoptEstimate(nullptr);  // no UI row above the start sequence
    for (const Event& event : {Started(L"A"), Ended(L"A"), StartMessage(L"A"), Reset(10, 0), Ticks(3)})
        EXPECT_FALSE(monitor_.OnEvent(event)) << event.Id;
    EXPECT_TRUE(recorder_.events.empty());

    // A tree alone is not enough: without a dispatcher even the backward reset, true in the
    // rollback test, answers false.
    InstallMonitor silent(0, nullptr, 1280);
    silent.AdoptEstimate(ThreeActions());
    EXPECT_FALSE(silent.OnEvent(Started(L"A")));
    EXPECT_FALSE(silent.OnEvent(Reset(10, 1)));
    EXPECT_FALSE(silent.OnEvent(Ended(L"A")));
}

TEST_F(InstallMonitorTrackingTest, SubscribesForItsFiveIds) {
    monitor_.Subscribe(&dispatcher_);
    for (EventId id : {EventIds::ActionStarted, EventIds::ActionEnded, EventIds::ActionStartMessage,
                       EventIds::TwResetProgress, EventIds::TwProgressReport})
        EXPECT_TRUE(dispatcher_.WasSubscribed(id, &monitor_)) << id;
    // The loop proves that the five ids are there; the count proves that the monitor asked for no
    // others.
    EXPECT_EQ(5u, dispatcher_.subscribed.size() - 3);  // the recorder's three come first
    monitor_.Unsubscribe(&dispatcher_);
}
