/*
 * Turns installer events into one running position over a tree of cost ranges. OnEvent takes the
 * lock, HandleEvent picks a handler, and the handler moves cursor_ through the tree, completes
 * nodes or converts ticks into units. Results are pushed to outbox_; ClaimSending takes them under
 * the lock and SendClaimed passes them to the dispatcher after its release. Events that arrive
 * before AdoptEstimate has delivered the tree wait in queued_, from where PublishTotal replays
 * them.
 */
#include "stubs/setup/eventsystem/InstallMonitor.h"

#include "platform/core/ExceptionPresenter.h"
#include "platform/core/ThreadStart.h"
#include "platform/ui/WaitServingMessages.h"
#include "stubs/setup/eventsystem/ActionCostTable.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventId.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const EventId kMonitorEventIds[] = {
    EventIds::ActionStarted, EventIds::ActionEnded,      EventIds::ActionStartMessage,
    EventIds::TwResetProgress, EventIds::TwProgressReport, 0,
};

constexpr uint64_t kMaxUnits = std::numeric_limits<uint64_t>::max();

// The negated comparison sends NaN to 0 along with zero and negatives. The upper bound is 2^64,
// where the cast to uint64_t would be undefined. Fractions are cut: 3.9 gives 3.
uint64_t TruncateUnits(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return kMaxUnits;
    return static_cast<uint64_t>(value);
}

// The first node of that name, depth first; copies under a script execution
// are not searched.
ProgressRangeNode* FindAction(ProgressRangeNode* node, const wchar_t* name) {
    for (; node; node = node->GetNext()) {
        if (node->GetName() == name)
            return node;
        if (!node->IsScript()) {
            if (ProgressRangeNode* found = FindAction(node->GetFirstChild(), name))
                return found;
        }
    }
    return nullptr;
}

// One level up is enough, because GroupScriptActions hangs its copies directly under the script
// node.
bool IsScriptOrUnderScript(const ProgressRangeNode* node) {
    return node && (node->IsScript() || (node->GetParent() && node->GetParent()->IsScript()));
}

}  // namespace

class InstallMonitor::Lock {
public:
    explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~Lock() { LeaveCriticalSection(&section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

InstallMonitor::InstallMonitor(MSIHANDLE session, EventDispatcher* dispatcher, int sequenceStart,
                               EstimateHook beforeAdopt)
    : session_(session), dispatcher_(dispatcher), sequenceStart_(sequenceStart), beforeAdopt_(std::move(beforeAdopt)) {
    InitializeCriticalSection(&lock_);
    ActionCostTable::CopyTo(builtInCosts_);
}

InstallMonitor::~InstallMonitor() {
    // The estimate thread enters lock_ in AdoptEstimate, so it must have ended before the section
    // is deleted.
    Stop();
    DeleteCriticalSection(&lock_);
}

const EventId* InstallMonitor::GetEventIds() const { return kMonitorEventIds; }

bool InstallMonitor::Start() {
    // thread_ keeps its handle after the thread has finished, so a second Start begins no new
    // estimate until Stop has reset it.
    if (thread_)
        return true;
    stopRequested_ = false;
    thread_.Reset(StartThread(&InstallMonitor::EstimateThread, this));
    return static_cast<bool>(thread_);
}

void InstallMonitor::Stop() {
    if (!thread_)
        return;
    // The walk checks the flag between rows and nodes: the thread must not
    // go on over a session that the owner closes next.
    stopRequested_ = true;
    const HANDLE handles[] = {thread_.Get()};
    // A plain wait could deadlock: the estimate thread may be publishing to a subscriber that
    // sends a message to a window of the waiting thread.
    WaitServingMessages(handles, 1, INFINITE);
    thread_.Reset();
}

DWORD WINAPI InstallMonitor::EstimateThread(void* argument) {
    InstallMonitor* self = static_cast<InstallMonitor*>(argument);
    try {
        self->Estimate();
    }
    TW_CATCH_AND_PRESENT(nullptr)
    return 0;
}

void InstallMonitor::AdoptEstimate(std::unique_ptr<ProgressRangeNode> root) {
    bool send = false;
    {
        Lock lock(lock_);
        root_ = std::move(root);
        // The cursor starts below the root, so arriving at the root later means that the whole run
        // has ended.
        cursor_ = root_ ? root_->GetFirstChild() : nullptr;
        installInitialize_ = root_ ? FindAction(root_->GetFirstChild(), L"InstallInitialize") : nullptr;
        leaf_ = false;
        // Must be set before the replay: OnActionStarted and OnActionEnded would otherwise put the
        // replayed events back into queued_, and the loop in PublishTotal would not finish.
        estimateDone_ = true;
        if (!queued_.empty())
            PublishTotal();
        send = ClaimSending();
    }
    if (send)
        SendClaimed();
}

bool InstallMonitor::OnEvent(const Event& event) {
    bool answer = false;
    bool send = false;
    {
        Lock lock(lock_);
        answer = HandleEvent(event);
        send = ClaimSending();
    }
    if (send)
        SendClaimed();
    return answer;
}

bool InstallMonitor::ClaimSending() {
    // Leaving the outbox to the current sender loses nothing, since SendClaimed looks at it again
    // under the lock before it gives up sending_.
    if (sending_ || outbox_.empty())
        return false;
    sending_ = true;
    sendingNow_.swap(outbox_);
    return true;
}

void InstallMonitor::SendClaimed() {
    try {
        for (;;) {
            for (const Publication& publication : sendingNow_) {
                sendingEvent_.Id = publication.id;
                // The high half goes to Param1 and the low half to Param2, as bit patterns:
                // 0x100000002 becomes 1 and 2. A low half of 0x80000000 or more arrives negative,
                // so a subscriber must convert both to unsigned before joining them.
                sendingEvent_.Param1 = static_cast<int32_t>(static_cast<uint32_t>(publication.value >> 32));
                sendingEvent_.Param2 = static_cast<int32_t>(static_cast<uint32_t>(publication.value));
                dispatcher_->Publish(sendingEvent_);
            }
            sendingNow_.clear();
            // The empty check and the clearing of sending_ share one lock hold. Between two
            // separate holds another thread could queue a publication, see sending_ still set and
            // leave it with no sender.
            Lock lock(lock_);
            if (outbox_.empty()) {
                sending_ = false;
                return;
            }
            sendingNow_.swap(outbox_);
        }
    } catch (...) {
        // A subscriber's exception ends this sending, not every later one:
        // what is still queued goes with the next publication.
        Lock lock(lock_);
        sendingNow_.clear();
        sending_ = false;
        throw;
    }
}

bool InstallMonitor::HandleEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::TwResetProgress:
        return OnResetProgress(event);
    case EventIds::TwProgressReport:
        return OnProgressReport(event);
    case EventIds::ActionStarted:
        return OnActionStarted(event);
    case EventIds::ActionEnded:
        return OnActionEnded(event);
    case EventIds::ActionStartMessage: {
        if (!cursor_)
            return false;
        AdvanceToAction(event);
        // The message may have put the cursor on a childless node. Clearing leaf_ lets the
        // ActionStarted event that follows match that node instead of being taken for a nested
        // action.
        leaf_ = false;
        return true;
    }
    default:
        return false;
    }
}

bool InstallMonitor::OnResetProgress(const Event& event) {
    if (!dispatcher_)
        return false;
    if (!totalPublished_) {
        queued_.push_back(event);
        return false;
    }
    if (!cursor_)
        return false;
    if (event.Param2 == 1) {
        backward_ = true;
        phaseTicksTotal_ = event.Param1;
        // Rollback counts down from the last published position. Each script pass takes an equal
        // part: at 600 with 2 passes and 100 ticks the factor is 3, so this phase goes down to 300
        // and the next, with 1 pass left, to 0.
        basePosition_ = currentPosition_ = lastPublished_;
        const int passes = std::max(scriptPasses_, 1);
        scriptPasses_ = passes - 1;
        // A reset without ticks (Param1 0 or below) must not divide by 0.
        tickFactor_ = event.Param1 > 0
                          ? static_cast<double>(lastPublished_) / (static_cast<double>(event.Param1) * passes)
                          : 0.0;
        phaseTicksSoFar_ = 0;
        return true;
    }
    if (event.Param2 == 0 && event.Param1 != 0) {
        phaseTicksTotal_ = event.Param1;
        forward_ = true;
        // Inside a script execution the ticks cover the script as a whole, so the phase is
        // measured on the script node and not on the copy under the cursor.
        ProgressRangeNode* phase = cursor_;
        if (phase->GetParent() && phase->GetParent()->IsScript())
            phase = phase->GetParent();
        basePosition_ = currentPosition_ = root_->GetDone();
        // The comparison keeps the unsigned subtraction from wrapping. With a range of 1000, 200
        // done and 400 ticks announced, 800 units are left and each tick is worth 2.
        const uint64_t left = phase->GetRange() > phase->GetDone() ? phase->GetRange() - phase->GetDone() : 0;
        tickFactor_ = event.Param1 > 0 ? static_cast<double>(left) / event.Param1 : 0.0;
        phaseTicksSoFar_ = 0;
    }
    return false;
}

bool InstallMonitor::OnProgressReport(const Event& event) {
    if ((!backward_ && !forward_) || event.Param1 == 0)
        return false;
    phaseTicksSoFar_ += event.Param1;
    // The delta comes from all ticks of the phase so far, not from this report alone, so fractions
    // are not lost: at a factor of 0.5, ten single ticks give 5 units, where cutting each one
    // would give 0.
    const uint64_t delta = TruncateUnits(static_cast<double>(phaseTicksSoFar_) * tickFactor_);
    if (backward_) {
        currentPosition_ = basePosition_ > delta ? basePosition_ - delta : 0;
    } else {
        // Ticks past the phase's end do not carry the bar past the total.
        const uint64_t total = root_ ? root_->GetRange() : 0;
        // Compared by subtraction because basePosition_ + delta could overflow; std::min keeps the
        // subtraction itself from wrapping.
        currentPosition_ = delta > total - std::min(basePosition_, total) ? total : basePosition_ + delta;
    }
    PublishPosition(currentPosition_);
    return true;
}

bool InstallMonitor::OnActionStarted(const Event& event) {
    if (!estimateDone_) {
        queued_.push_back(event);
        return false;
    }
    // Comes before this event is handled, so that queued earlier events replay first.
    PublishTotal();
    if (!cursor_ || backward_)
        return false;
    // A leaf is still running, so this action is nested in it and has no node of its own. Its name
    // is kept so that its end is not mistaken for a step in the tree.
    if (leaf_) {
        pendingNames_.push_back(event.Arg1);
        return false;
    }
    return AdvanceToAction(event);
}

bool InstallMonitor::OnActionEnded(const Event& event) {
    if (!estimateDone_) {
        queued_.push_back(event);
        return false;
    }
    PublishTotal();
    if (!cursor_ || backward_)
        return false;
    if (!pendingNames_.empty() && pendingNames_.back() == event.Arg1) {
        pendingNames_.pop_back();
        return false;
    }
    if (cursor_->GetName() == event.Arg1) {
        EndForwardPhaseAt(cursor_);
        ProgressRangeNode* ended = cursor_;
        CompleteNode(ended);
        // After the last sibling the cursor climbs to the parent, whose own end event is then
        // matched by name.
        cursor_ = ended->GetNext() ? ended->GetNext() : ended->GetParent();
        leaf_ = false;
        if (cursor_ && cursor_->IsScript())
            return false;
    } else if (!leaf_ && cursor_->GetParent() && cursor_->GetParent()->GetName() == event.Arg1) {
        ProgressRangeNode* parent = cursor_->GetParent();
        EndForwardPhaseAt(cursor_);
        CompleteNode(cursor_);
        CompleteNode(parent);
        cursor_ = parent->GetNext() ? parent->GetNext() : parent->GetParent();
        leaf_ = false;
        if (cursor_ && cursor_->GetParent() && cursor_->GetParent()->IsScript())
            return false;
    }
    if (!cursor_ || cursor_ == root_.get()) {
        // A null cursor makes later action events return early, so the end is published once.
        cursor_ = nullptr;
        PublishSplit(EventIds::GlobalProgressEnd, 0);
    }
    return false;
}

// Searches forward among the cursor's siblings. An unknown name leaves the cursor where it is.
bool InstallMonitor::AdvanceToAction(const Event& event) {
    ProgressRangeNode* found = cursor_;
    while (found && found->GetName() != event.Arg1)
        found = found->GetNext();
    if (!found)
        return false;
    // Skipped siblings did not run, but their share must still be counted or the bar would fall
    // short of the total.
    for (ProgressRangeNode* node = cursor_; node != found; node = node->GetNext())
        CompleteNode(node);
    if (found->GetName() == L"InstallExecute" && installInitialize_ && installInitialize_->GetDone() > 0)
        ++scriptPasses_;
    // Uses the cursor before it moves: stepping between copies under a script keeps the forward
    // phase going, while leaving an ordinary node ends it.
    EndForwardPhaseAt(cursor_);
    if (ProgressRangeNode* child = found->GetFirstChild()) {
        cursor_ = child;
        leaf_ = false;
    } else {
        cursor_ = found;
        leaf_ = true;
    }
    return found->IsScript();
}

void InstallMonitor::EndForwardPhaseAt(const ProgressRangeNode* node) {
    if (!IsScriptOrUnderScript(node))
        forward_ = false;
}

// Callers reach this with a node from the tree, so root_ is not null here.
void InstallMonitor::CompleteNode(ProgressRangeNode* node) {
    node->Complete();
    PublishPosition(root_->GetDone());
}

void InstallMonitor::PublishPosition(uint64_t value) {
    // Outside a rollback, equal or lower values are dropped, so the bar does not jump back when a
    // completed node lies behind the ticks already shown.
    if (value <= lastPublished_ && !backward_)
        return;
    lastPublished_ = value;
    PublishSplit(EventIds::GlobalProgressPosition, value);
}

void InstallMonitor::PublishTotal() {
    if (!root_)
        return;
    if (!totalPublished_) {
        totalPublished_ = true;
        PublishSplit(EventIds::GlobalProgressTotal, root_->GetRange());
    }
    // Replayed action events call PublishTotal again. The depth count stops that inner call from
    // starting a second replay inside the first.
    if (replayDepth_ > 0)
        return;
    struct DepthScope {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } scope(replayDepth_);
    while (!queued_.empty()) {
        std::vector<Event> events;
        // The queue is swapped out first, because a handler that pushes into queued_ would
        // invalidate the iteration.
        events.swap(queued_);
        for (const Event& event : events)
            HandleEvent(event);
    }
}

void InstallMonitor::PublishSplit(EventId id, uint64_t value) {
    if (dispatcher_)
        outbox_.push_back({id, value});
}
