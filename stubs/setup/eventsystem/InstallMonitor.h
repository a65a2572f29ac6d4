#pragma once
// One progress bar for the whole run. The estimate (on a thread of its own)
// gives a tree of progress ranges, one node per action; the tracking follows
// the installer's action messages (5038, 5039, 5040) and progress phases
// (5008, 5010) through that tree and publishes the 64-bit total (5041), the
// position (5042, only rising but in a rollback) and the end (5043).
//
// Two threads enter it (the estimate thread and the publisher of the
// installer's messages); one lock guards the tree, queue, flags and cursor.
// Its own publications are queued under that lock and go out in that order,
// outside it: a subscriber may SendMessage to a window whose thread is just
// entering the monitor. The thread that made a publication sends it, or the
// one sending at that moment does (OnEvent then returns before it is out).
#include <windows.h>
#include <msi.h>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/ActionCost.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/eventsystem/ProgressRangeNode.h"

class EventDispatcher;

class InstallMonitor : public EventSubscriber {
public:
    // Runs on the estimate thread once the tree is built, before it is
    // adopted; a test holds the estimate back with it. Stop waits for it to
    // return, and the estimate is then dropped.
    using EstimateHook = std::function<void()>;

    // session and dispatcher are borrowed and must outlive the monitor; only
    // UI-sequence rows with a Sequence above sequenceStart are walked (1280).
    // Without a dispatcher the monitor publishes nothing.
    InstallMonitor(MSIHANDLE session, EventDispatcher* dispatcher, int sequenceStart,
                   EstimateHook beforeAdopt = EstimateHook());
    // Stops the thread (Stop). The owner unsubscribes first.
    ~InstallMonitor() override;
    InstallMonitor(const InstallMonitor&) = delete;
    InstallMonitor& operator=(const InstallMonitor&) = delete;

    // Tracking, on the publishing thread. Until the estimate is done 5038 and
    // 5039 are queued, and 5008 until the total is published; they replay in
    // order once it is. With no cursor (no tree, or after 5043) 5038, 5039,
    // 5040 and 5008 answer false. True for 5040, a 5008 rollback and a 5010
    // with ticks during a phase; 5038 answers whether it entered a script
    // execution. Forward ticks stop at the total, rollback ticks at 0.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"InstallMonitor"; }

    // Takes root as the finished estimate: the tracking cursor becomes its
    // first child, the estimate is done, and when events were queued the
    // total is published and they replay now (handled under the monitor's
    // lock, published after it). A null root makes an estimate without a tree.
    void AdoptEstimate(std::unique_ptr<ProgressRangeNode> root);

    // The estimate over the session's tables (the estimate thread's work):
    // builds the tree from the UI sequence rows above the start sequence and
    // the execute sequence, prices every action, runs the hook, then
    // AdoptEstimate. Ends early, adopting nothing, when Stop was asked. Not
    // while the estimate thread runs.
    void Estimate();

    // Starts the estimate thread; true when it runs (also when it already
    // did), false when it could not be started.
    bool Start();
    // Tells the thread to end (the walk checks a flag between rows and nodes)
    // and waits for it, serving sent messages meanwhile; nothing when no
    // thread runs. May be called more than once.
    void Stop();
    // The running thread's handle (null when none runs); not owned by the caller.
    HANDLE GetThread() const { return thread_.Get(); }

    MSIHANDLE GetSession() const { return session_; }
    EventDispatcher* GetDispatcher() const { return dispatcher_; }
    int GetSequenceStart() const { return sequenceStart_; }

protected:
    // 5038, 5039, 5040, 5008, 5010.
    const EventId* GetEventIds() const override;

private:
    class Lock;
    struct DeferredFraction {
        ProgressRangeNode* node;
        double fraction;
        uint64_t count;
    };
    static DWORD WINAPI EstimateThread(void* argument);

    // The estimate, on its thread (InstallMonitorEstimate.cpp).
    bool IsStopping() const { return stopRequested_.load(); }
    void LoadComponentShares();
    void LoadActionCosts();
    void WalkSequence(int start, const wchar_t* table);
    void AddNode(const std::wstring& name);
    void OpenChild(const std::wstring& name);
    void AddAction(const std::wstring& name);
    int CountRelatedProducts();
    void EstimateNode(ProgressRangeNode* node);
    void GroupScriptActions(ProgressRangeNode* from, ProgressRangeNode* scriptNode);
    void EstimateAction(ProgressRangeNode* node, bool insideScript, bool withoutDefault = false);
    void ApplyActionCost(ProgressRangeNode* node, const ActionCost& row, bool insideScript, bool withoutDefault);
    uint64_t CountUnits(const ActionCost& row, bool insideScript);
    int64_t RowUnits(const ActionCost& row, const std::wstring& featureValue, const std::wstring& columnValue);
    uint64_t CountTableRows(const std::wstring& table);
    uint64_t DefaultCost() const { return defaultCost_ > 0 ? static_cast<uint64_t>(defaultCost_) : 0; }

    // A publication made under the lock, sent after it.
    struct Publication {
        EventId id;
        uint64_t value;
    };
    // OnEvent's work, under the lock (the replay calls it again).
    bool HandleEvent(const Event& event);
    // Under the lock: true when this thread is now the one sending and has
    // taken the queued publications; false when there are none or another
    // thread sends (and will take them).
    bool ClaimSending();
    // Outside the lock, after ClaimSending: sends what was taken and what
    // others queue meanwhile, in order, until nothing is left.
    void SendClaimed();
    bool OnResetProgress(const Event& event);
    bool OnProgressReport(const Event& event);
    bool OnActionStarted(const Event& event);
    bool OnActionEnded(const Event& event);
    bool AdvanceToAction(const Event& event);
    // Clears the forward flag unless node or its parent is a script execution.
    void EndForwardPhaseAt(const ProgressRangeNode* node);
    void CompleteNode(ProgressRangeNode* node);
    void PublishPosition(uint64_t value);
    void PublishTotal();
    // Queues the publication of id with value split into Param1 (high) and
    // Param2 (low); nothing without a dispatcher.
    void PublishSplit(EventId id, uint64_t value);

    MSIHANDLE session_;
    EventDispatcher* dispatcher_;
    int sequenceStart_;
    EstimateHook beforeAdopt_;
    ScopedHandle thread_;
    std::atomic<bool> stopRequested_{false};

    // Estimate state: the estimate thread's alone until AdoptEstimate.
    std::unique_ptr<ProgressRangeNode> building_;
    ProgressRangeNode* buildCursor_ = nullptr;
    ProgressRangeNode* markInitialize_ = nullptr;
    ProgressRangeNode* markExecute_ = nullptr;
    ProgressRangeNode* markExecuteAgain_ = nullptr;
    ProgressRangeNode* markFinalize_ = nullptr;
    ActionCostMap packageCosts_;
    ActionCostMap builtInCosts_;
    ActionCost countRowCost_;
    int64_t defaultCost_ = 100;
    std::vector<DeferredFraction> deferred_;
    uint64_t executeTotal_ = 0;
    int relatedProducts_ = 0;
    double installedShare_ = 0.0;
    double removedShare_ = 0.0;

    // Guards what follows; never held while a publication goes out.
    CRITICAL_SECTION lock_;
    std::unique_ptr<ProgressRangeNode> root_;
    ProgressRangeNode* cursor_ = nullptr;
    ProgressRangeNode* installInitialize_ = nullptr;
    bool estimateDone_ = false;
    bool totalPublished_ = false;
    int replayDepth_ = 0;
    std::vector<Event> queued_;
    std::deque<std::wstring> pendingNames_;
    double tickFactor_ = 0.0;
    bool backward_ = false;
    bool forward_ = false;
    uint64_t currentPosition_ = 0;
    uint64_t basePosition_ = 0;
    uint64_t lastPublished_ = 0;
    int32_t phaseTicksTotal_ = 0;
    int64_t phaseTicksSoFar_ = 0;
    int scriptPasses_ = 0;
    bool leaf_ = false;
    // Publications not yet taken by a sending thread, and whether one sends.
    std::vector<Publication> outbox_;
    bool sending_ = false;
    // The sending thread's alone while sending_ is set; the one event is
    // reused, so a tick builds none.
    std::vector<Publication> sendingNow_;
    Event sendingEvent_{0};
};
