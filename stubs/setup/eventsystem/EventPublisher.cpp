/*
 * Turns a control's table rows into events and sends them through the dispatcher, on the calling
 * thread or on a new one. StartPublishing packs the borrowed pointers and the names into a job,
 * and PublishThreadProc builds a second publisher from it, so a run fills its own entry list. On
 * either thread LoadRows has the database hand the rows to OnRow, and PublishAll walks the
 * resulting entries. The dialog's named event is reset before the thread starts and set again
 * after the run's last event, so a second start is refused meanwhile.
 */
#include "stubs/setup/eventsystem/EventPublisher.h"

#include <objbase.h>
#include <memory>

#include "platform/core/ExceptionPresenter.h"
#include "stubs/setup/eventsystem/ConditionTokenizer.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/EventPublisherSeams.h"
#include "stubs/setup/eventsystem/FeatureActionLists.h"
#include "stubs/setup/eventsystem/InstallerMessages.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/PublisherThreadRegistry.h"
#include "stubs/setup/eventsystem/PublishingJob.h"

namespace {

// A SetProperty on this name is not published as such; its value names the control whose rows are
// to run instead.
const wchar_t kEventsControl[] = L"TwEventsControl";
const wchar_t kRefreshDialog[] = L"TwRefreshDlg";

// PublishAll holds these back until the rows after them have been published.
bool IsDialogEvent(EventId id) {
    return id == EventIds::EndDialog || id == EventIds::NewDialog || id == EventIds::SpawnDialog;
}

// Events whose failure ends the run.
bool EndsRunWhenRefused(EventId id) {
    return id == EventIds::DoAction || id == EventIds::SetTargetPath || id == EventIds::SpawnWaitDialog ||
           id == EventIds::CheckExistingTargetPath;
}

}  // namespace

EventPublisher::EventPublisher(MsiDbSupport* db, EventDispatcher* dispatcher) : db_(db), dispatcher_(dispatcher) {}

// Without a dispatcher each event counts as not handled, so a DoAction row then ends PublishAll
// early.
bool EventPublisher::Publish(const Event& event) { return dispatcher_ ? dispatcher_->Publish(event) : false; }

// Without a session only an empty condition holds.
bool EventPublisher::EvaluateCondition(const std::wstring& condition) {
    return db_ ? db_->EvaluateCondition(condition) : condition.empty();
}

std::wstring EventPublisher::GetProperty(const std::wstring& name) {
    return db_ ? db_->GetProperty(name) : std::wstring();
}

bool EventPublisher::StartPublishingWithSave(const std::wstring& dialog, const std::wstring& control) {
    return StartPublishing(dialog, control, true);
}

bool EventPublisher::StartPublishing(const std::wstring& dialog, const std::wstring& control, bool save) {
    ScopedHandle event = OpenPublishingEvent(dialog);
    if (!event)
        return false;
    // Test and reset happen on the UI thread only, so no second activation
    // can slip in between.
    if (WaitForSingleObject(event.Get(), 0) != WAIT_OBJECT_0)
        return false;

    // Built before the reset: a failure here leaves the dialog free.
    auto job = std::make_unique<PublishingJob>();
    job->db = db_;
    job->dispatcher = dispatcher_;
    job->dialog = dialog;
    job->control = control;
    job->save = save;
    // The job owns the handle from here on, so the lines below reach the event through the job.
    job->publishingEvent = std::move(event);
    ResetEvent(job->publishingEvent.Get());

    ScopedHandle thread(GetEventPublisherSeams().startThread(&EventPublisher::PublishThreadProc, job.get()));
    if (!thread) {
        // Left reset, the event would refuse every later activation of the dialog.
        SetEvent(job->publishingEvent.Get());
        return false;
    }
    // The running thread owns the job now and may already have deleted it, so nothing may touch it
    // after a successful start.
    job.release();
    PublisherThreadRegistry::Get().Add(std::move(thread));
    return true;
}

bool EventPublisher::JoinRunningThreads(DWORD timeout) { return PublisherThreadRegistry::Get().Join(timeout); }

size_t EventPublisher::GetRunningThreadCount() { return PublisherThreadRegistry::Get().GetRunningCount(); }

DWORD WINAPI EventPublisher::PublishThreadProc(void* argument) {
    std::unique_ptr<PublishingJob> job(static_cast<PublishingJob*>(argument));
    // The result is kept because a failed call must not be balanced by CoUninitialize.
    const bool comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EventPublisher publisher(job->db, job->dispatcher);
    try {
        publisher.Publish(Event(EventIds::TwStartPublishing));
        if (job->save)
            publisher.Publish(Event(EventIds::TwDdxSaveTop));
        publisher.PublishControlEvents(job->dialog, job->control, false);
    } TW_CATCH_AND_PRESENT(nullptr)
    // Also after an exception: the dialog would stay busy and a spawned
    // dialog waiting for the run would never end.
    try {
        // The second try keeps an exception of this event from skipping the SetEvent below.
        publisher.Publish(Event(EventIds::TwStopPublishing));
    } TW_CATCH_AND_PRESENT(nullptr)
    SetEvent(job->publishingEvent.Get());
    job.reset();
    if (comInitialized)
        CoUninitialize();
    return 0;
}

bool EventPublisher::PublishControlEvents(const std::wstring& dialog, const std::wstring& control,
                                          bool keepEndDialog) {
    if (!LoadRows(dialog, control)) {
        Publish(Event(EventIds::ControlWithoutEvents));
        return false;
    }
    return PublishAll(keepEndDialog, true);
}

bool EventPublisher::LoadRows(const std::wstring& dialog, const std::wstring& control) {
    entries_.clear();
    if (!db_)
        return false;
    // OnRow reads the values by their position in this list: 2 is Event, 3 is Argument and 4 is
    // Condition.
    static const wchar_t* const kColumns[] = {L"Dialog_", L"Control_", L"Event", L"Argument", L"Condition", nullptr};
    static const wchar_t* const kOrder[] = {L"Ordering", nullptr};
    return db_->ReadTable(L"ControlEvent", kColumns, kOrder, L"`Dialog_` = ? AND `Control_` = ?", this,
                          QueryParameters{dialog, control}) &&
           !entries_.empty();
}

bool EventPublisher::OnRow(const std::vector<std::wstring>& values) {
    auto value = [&values](size_t index) { return index < values.size() ? values[index] : std::wstring(); };
    EventId id = 0;
    std::wstring argument;
    // Without a dispatcher id stays 0, the id that unknown names get as well.
    if (dispatcher_)
        dispatcher_->NameToId(value(2), id, argument);

    ControlEventEntry entry{value(0), value(1), value(4), Event(id)};
    switch (id) {
    case EventIds::SetProperty:
        entry.event.Arg1 = argument;
        entry.event.Arg2 = value(3);
        break;
    // The condition travels in the event too, since it is the state that the dialog waits for.
    case EventIds::SpawnWaitDialog:
        entry.event.Arg1 = value(3);
        entry.event.Arg2 = value(4);
        break;
    default:
        entry.event.Arg1 = value(3);
        break;
    }
    entries_.push_back(std::move(entry));
    return true;
}

bool EventPublisher::MentionsCostingComplete(const std::wstring& condition) {
    return ConditionTokenizer(nullptr, condition).HasPropertyName(L"CostingComplete");
}

bool EventPublisher::ShouldPublish(const ControlEventEntry& entry) {
    if (entry.event.Id == EventIds::SpawnWaitDialog)
        return MentionsCostingComplete(entry.condition) || EvaluateCondition(entry.condition);
    return !EvaluateCondition(entry.condition);
}

void EventPublisher::ValidateCostsForCondition(const ConditionTokenizer& tokens) {
    if (!tokens.HasPropertyName(L"OutOfDiskSpace") && !tokens.HasPropertyName(L"OutOfNoRbDiskSpace"))
        return;
    // Only the exact text 0 goes on. A null session gives an empty string and returns here, so
    // Load below has a session.
    if (GetProperty(L"CostingComplete") != L"0")
        return;
    FeatureActionLists lists;
    lists.Load(db_);
    // A pending removal alone frees space: nothing to recompute.
    if (lists.GetLocal().empty() && lists.GetSource().empty() && lists.GetDefault().empty() &&
        lists.GetAdvertise().empty())
        return;
    // Published directly and not as a row, so a refusal here is ignored and does not end the run.
    // PublishAll calls this method before it evaluates the condition, which can then see the
    // recomputed values.
    Publish(Event(EventIds::DoAction, L"InstallValidate"));
    Publish(Event(EventIds::CostsChanged));
}

void EventPublisher::RefreshAfterAction() {
    if (!db_ || db_->GetProperty(kRefreshDialog).empty())
        return;
    // Taken back before the event goes out, so that one request gives one refresh.
    db_->SetProperty(kRefreshDialog, L"");
    Publish(Event(EventIds::SetProperty, kRefreshDialog, L"1"));
}

bool EventPublisher::PublishAll(bool keepEndDialog, bool evaluate) {
    // The last dialog event that holds; published after every other row.
    bool hasPending = false;
    Event pending(0);
    // A condition is evaluated only when its row is reached, so it sees properties that earlier
    // rows have set.
    for (const ControlEventEntry& entry : entries_) {
        const ConditionTokenizer tokens(nullptr, entry.condition);
        ValidateCostsForCondition(tokens);

        const EventId id = entry.event.Id;
        // A wait for costing would never end from here.
        if (id == EventIds::SpawnWaitDialog && tokens.HasPropertyName(L"CostingComplete"))
            continue;
        if (evaluate) {
            const bool holds = EvaluateCondition(entry.condition);
            // A wait dialog's condition is the state to wait for.
            if (id == EventIds::SpawnWaitDialog ? holds : !holds)
                continue;
        }

        if (IsDialogEvent(id)) {
            hasPending = true;
            // Overwrites an earlier one: when a NewDialog and then an EndDialog hold, only the
            // EndDialog is left, and keepEndDialog then leaves nothing to publish.
            pending = entry.event;
            continue;
        }
        // Leaves the loop at once: later rows and a pending dialog event are dropped.
        if (id == EventIds::SetProperty && entry.event.Arg1 == kEventsControl)
            return Publish(Event(EventIds::RunControlEvents, entry.event.Arg2));

        const bool handled = Publish(entry.event);
        if (EndsRunWhenRefused(id) && !handled) {
            if (id == EventIds::SetTargetPath)
                Publish(Event(EventIds::Reset));
            // Returns before the pending event is published, so a refused SetTargetPath also keeps
            // an earlier NewDialog row from taking effect.
            return true;
        }
        if (id == EventIds::DoAction)
            RefreshAfterAction();
    }
    if (hasPending && !(keepEndDialog && pending.Id == EventIds::EndDialog))
        Publish(pending);
    return true;
}

// The process id in the name keeps two processes that show the same dialog from sharing one event.
ScopedHandle OpenPublishingEvent(const std::wstring& dialog) {
    // An existing event keeps its state; a new one starts signalled.
    return ScopedHandle(CreateEventW(nullptr, TRUE, TRUE, MakeProcessName(L"_" + dialog + L"_pbl_evt").c_str()));
}
