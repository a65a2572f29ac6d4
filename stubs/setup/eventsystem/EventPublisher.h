#pragma once
// Carries out the ControlEvent rows of one (dialog, control) pair: loads them
// in Ordering, evaluates their conditions in the session and publishes their
// events through the run's dispatcher. A control's activation hands the run
// to a new thread (StartPublishing) so that the UI thread keeps serving
// messages while the session acts; the dialog's publishing event keeps two
// runs of one dialog from overlapping.
//
// Exceptions of subscribers pass through the synchronous operations to their
// caller; the publisher thread catches and presents them.
#include <windows.h>
#include <string>
#include <vector>

#include "platform/core/Holders.h"
#include "stubs/setup/eventsystem/ControlEventEntry.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

class ConditionTokenizer;
class EventDispatcher;
class MsiDbSupport;

class EventPublisher : public TableRowVisitor {
public:
    // Both borrowed; either may be null (nothing is read or published then).
    EventPublisher(MsiDbSupport* db, EventDispatcher* dispatcher);

    // One ControlEvent row (Dialog_, Control_, Event, Argument, Condition)
    // becomes an entry: the Event name through NameToId (unknown names give
    // id 0); SetProperty takes the bracketed name as Arg1 and the Argument as
    // Arg2, SpawnWaitDialog the Argument and the Condition; others the
    // Argument as Arg1. Always true.
    bool OnRow(const std::vector<std::wstring>& values) override;
    // Loads the control's rows and publishes them on the calling thread, with
    // conditions evaluated. Without rows (or table) publishes 5065 and
    // answers false; otherwise PublishAll's answer.
    virtual bool PublishControlEvents(const std::wstring& dialog, const std::wstring& control,
                                      bool keepEndDialog);

    // Starts an asynchronous run on a new thread and returns at once (the
    // thread is registered for JoinRunningThreads): true when it started; false when a run for the dialog is going on or the
    // thread could not start (the dialog's event is then set again, so that
    // the next activation is accepted). The run publishes TwStartPublishing,
    // TwDdxSaveTop when save is set, the rows, and TwStopPublishing on every
    // path, then sets the dialog's event.
    bool StartPublishing(const std::wstring& dialog, const std::wstring& control, bool save);
    bool StartPublishingWithSave(const std::wstring& dialog, const std::wstring& control);

    // Empties the list and reads the control's rows, ordered by Ordering; the
    // names are bound query values. True when a row was read.
    bool LoadRows(const std::wstring& dialog, const std::wstring& control);
    // Publishes the loaded entries in order. EndDialog, NewDialog and
    // SpawnDialog wait until the end (the last one that holds wins; an
    // EndDialog is dropped when keepEndDialog is set). A failed DoAction,
    // SetTargetPath (then Reset), SpawnWaitDialog or CheckExistingTargetPath
    // ends the run with true; [TwEventsControl] publishes 5046 for the
    // control it names and answers that. True otherwise, also for no entries.
    bool PublishAll(bool keepEndDialog, bool evaluate);
    // The row filter of the tab host: true when the entry is to be LEFT OUT
    // (a SpawnWaitDialog that waits for CostingComplete or whose condition
    // holds; any other entry whose condition does not).
    bool ShouldPublish(const ControlEventEntry& entry);
    // True when some token of the condition is the property CostingComplete.
    static bool MentionsCostingComplete(const std::wstring& condition);

    ControlEventList& GetEntries() { return entries_; }
    const ControlEventList& GetEntries() const { return entries_; }

    // The publisher thread's routine; takes over and deletes a PublishingJob.
    static DWORD WINAPI PublishThreadProc(void* job);
    // Waits until every run that StartPublishing started in this process has
    // ended, or timeout milliseconds (INFINITE allowed) have passed, serving
    // sent messages meanwhile. True when none is left running. The end of an
    // installation run calls it, after releasing the session's waits, before
    // it frees the dispatcher and the adapter that the runs use.
    static bool JoinRunningThreads(DWORD timeout);
    // The runs started by StartPublishing that are still going on.
    static size_t GetRunningThreadCount();

private:
    bool Publish(const Event& event);
    bool EvaluateCondition(const std::wstring& condition);
    std::wstring GetProperty(const std::wstring& name);
    // While costing is not complete, a condition that asks for the disk-space
    // properties gets them recomputed when features are to be installed.
    void ValidateCostsForCondition(const ConditionTokenizer& tokens);
    // Lets the top dialog reload its values when an action asked for it
    // through the property TwRefreshDlg.
    void RefreshAfterAction();

    MsiDbSupport* db_;
    EventDispatcher* dispatcher_;
    ControlEventList entries_;
};

// The dialog's publishing event ("<pid>_<dialog>_pbl_evt"): opened, or
// created manual-reset and signalled. Signalled means no run is going on.
// Empty when it cannot be opened.
ScopedHandle OpenPublishingEvent(const std::wstring& dialog);
