/*
 * Answers control events by setting session properties, publishing requests or starting a progress
 * or log feed. OnEvent picks the path; feature-list events and ReinstallMode finish in
 * OnSetProperty, so their text gets the same formatting, comparison and change notice as a plain
 * property. Feature states and the target path are only requested here through the dispatcher, not
 * applied. The two feed objects are created on first demand under feedLock_ and kept until the
 * destructor, which takes them off the dispatcher before deleting them.
 */
#include "stubs/setup/eventsystem/MsiEventHandler.h"

#include <windows.h>
#include <msi.h>
#include <vector>

#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/EventDispatcher.h"
#include "stubs/setup/eventsystem/InstallLogGenerator.h"
#include "stubs/setup/eventsystem/InstallMonitor.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"

namespace {

// GetEventIds hands out only a pointer, so the closing 0 marks the end. An id added here also
// needs a case in OnEvent.
const EventId kHandledIds[] = {
    EventIds::Remove,     EventIds::SetProperty,   EventIds::SetPropertyVerbatim, EventIds::ReinstallMode,
    EventIds::Reinstall,  EventIds::SetTargetPath, EventIds::StartEventFeed,      EventIds::AddLocal,
    0,
};

// Stands for "the feature's installed state" in the table below.
constexpr int kInstalledState = -1;

// The monitor walks only UI-sequence rows after this one.
constexpr int kMonitorSequenceStart = 1280;

// Releases the lock however the scope is left, so the early returns and exceptions in
// StartInstallMonitor and StartInstallLog need no cleanup.
class LockScope {
public:
    explicit LockScope(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
    ~LockScope() { LeaveCriticalSection(lock_); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

const wchar_t kFeatureNameBlanks[] = L" \t\r\n";

class FirstColumnReader : public TableRowVisitor {
public:
    bool OnRow(const std::vector<std::wstring>& values) override {
        if (!values.empty())
            names.push_back(values[0]);
        return true;
    }
    std::vector<std::wstring> names;
};

// One row per feature-list event: the state requested for each named
// feature and the property that takes the list.
struct FeatureListRow {
    EventId id;
    int state;
    const wchar_t* property;
};

const FeatureListRow kFeatureListRows[] = {
    {EventIds::Reinstall, kInstalledState, L"REINSTALL"},
    {EventIds::Remove, INSTALLSTATE_ABSENT, L"REMOVE"},
    {EventIds::AddLocal, INSTALLSTATE_LOCAL, L"ADDLOCAL"},
};

const FeatureListRow* FindFeatureListRow(EventId id) {
    for (const auto& row : kFeatureListRows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

}  // namespace

MsiEventHandler::MsiEventHandler(MsiDbSupport* db, EventDispatcher* dispatcher) : db_(db), dispatcher_(dispatcher) {
    InitializeCriticalSection(&feedLock_);
}

// The handler's own subscription goes first, so that no new event can start a feed while the two
// objects are torn down. feedLock_ goes last because StartFeed's helpers enter it.
MsiEventHandler::~MsiEventHandler() {
    Unsubscribe(dispatcher_);
    // Unsubscribing waits for their calls in flight on other threads; only
    // then may they go.
    if (logGenerator_)
        logGenerator_->Unsubscribe(dispatcher_);
    if (monitor_) {
        monitor_->Unsubscribe(dispatcher_);
        monitor_->Stop();
    }
    logGenerator_.reset();
    monitor_.reset();
    DeleteCriticalSection(&feedLock_);
}

const EventId* MsiEventHandler::GetEventIds() const { return kHandledIds; }

bool MsiEventHandler::Publish(const Event& event) { return dispatcher_ ? dispatcher_->Publish(event) : false; }

bool MsiEventHandler::OnEvent(const Event& event) {
    switch (event.Id) {
    case EventIds::Remove:
    case EventIds::Reinstall:
    case EventIds::AddLocal:
        return OnFeatureListEvent(event);
    case EventIds::ReinstallMode:
        return OnSetProperty(Event(EventIds::SetProperty, L"REINSTALLMODE", event.Arg1));
    case EventIds::SetTargetPath: {
        // The path changes on the installer thread, between rows.
        Event request(EventIds::TwSchPostAction, event.Arg1);
        request.Param1 = EventIds::SetTargetPath;
        return Publish(request);
    }
    case EventIds::SetProperty:
    case EventIds::SetPropertyVerbatim:
        return OnSetProperty(event);
    case EventIds::StartEventFeed:
        return StartFeed(event);
    default:
        return false;
    }
}

bool MsiEventHandler::OnSetProperty(const Event& event) {
    bool answer = false;
    // Commands come before the check for a session adapter: they work without one and use Arg2
    // unformatted.
    if (RunPseudoProperty(event, answer))
        return answer;
    if (event.Arg1.empty() || !db_)
        return false;
    const std::wstring value = event.Id == EventIds::SetPropertyVerbatim ? event.Arg2 : db_->FormatText(event.Arg2);
    return SetProperty(event.Arg1, value);
}

bool MsiEventHandler::SetProperty(const std::wstring& name, const std::wstring& value) {
    // Read before the write, because the change notice carries the old value and an equal one ends
    // the call.
    const std::wstring old = db_->GetProperty(name);
    if (old == value)
        return true;
    if (!db_->SetProperty(name, value))
        return false;
    Publish(Event(EventIds::TwPropertyChanged, name, old));
    return true;
}

// The return value tells whether the name was a command; answer tells how the command went. Only
// TwRefreshDlg passes on what Publish answered, the other four leave answer false.
bool MsiEventHandler::RunPseudoProperty(const Event& event, bool& answer) {
    const std::wstring& name = event.Arg1;
    answer = false;
    if (name == L"TwRefreshDlg") {
        answer = Publish(Event(EventIds::TwDdxLoadTop));
    } else if (name == L"TwRefreshCost") {
        Publish(Event(EventIds::TwPropertyChanged, L"TwRefreshCost"));
    } else if (name == L"TwDlgWeight") {
        // ResizeDialog takes both values, TwDlgWeight first and TwDlgHeight second. The one being
        // changed comes from the event, the other from the session, or is empty without an
        // adapter.
        Publish(Event(EventIds::ResizeDialog, event.Arg2, db_ ? db_->GetProperty(L"TwDlgHeight") : std::wstring()));
    } else if (name == L"TwDlgHeight") {
        Publish(Event(EventIds::ResizeDialog, db_ ? db_->GetProperty(L"TwDlgWeight") : std::wstring(), event.Arg2));
    } else if (name == L"TwGifCommand") {
        Publish(Event(EventIds::AnimationCommand, event.Arg2));
    } else {
        return false;
    }
    return true;
}

bool MsiEventHandler::OnFeatureListEvent(const Event& event) {
    const FeatureListRow* row = FindFeatureListRow(event.Id);
    if (event.Arg1.empty() || !row)
        return false;
    std::vector<std::wstring> features;
    if (lstrcmpiW(event.Arg1.c_str(), L"ALL") == 0) {
        FirstColumnReader reader;
        static const wchar_t* const kColumns[] = {L"Feature", nullptr};
        if (db_)
            db_->ReadTable(L"Feature", kColumns, nullptr, nullptr, &reader);
        features = std::move(reader.names);
    } else {
        features = StringUtil::Split(event.Arg1, L",");
    }
    // For Remove with "Main, Docs" the pieces are "Main" and " Docs"; after trimming, two requests
    // go out, for "Main" and "Docs", each with Param3 2.
    for (const std::wstring& feature : features)
        RequestFeatureState(row->state, StringUtil::Trim(feature, kFeatureNameBlanks));
    // The answer is that of the property alone; a feature skipped above does not show in it. "ALL"
    // is passed on as "ALL", not as the names read.
    return OnSetProperty(Event(EventIds::SetProperty, row->property, event.Arg1));
}

void MsiEventHandler::RequestFeatureState(int state, const std::wstring& feature) {
    // INSTALLSTATE_UNKNOWN is -1 too, so the marker must be replaced before publishing. For a
    // feature installed locally the session reports 3, and 3 goes out in Param3.
    if (state == kInstalledState) {
        int installed = INSTALLSTATE_UNKNOWN;
        int action = INSTALLSTATE_UNKNOWN;
        // A request for the unknown state would fail on the installer thread.
        if (!db_ || !db_->GetFeatureState(feature, installed, action) || installed == INSTALLSTATE_UNKNOWN)
            return;
        state = installed;
    }
    // The installer thread applies it after the current action.
    Event request(EventIds::TwSetFeatureState, feature);
    request.Param3 = state;
    Publish(request);
}

bool MsiEventHandler::StartFeed(const Event& event) {
    if (event.Arg1 == L"TwGlobalProgress")
        return StartInstallMonitor();
    if (event.Arg1 == L"TwInstallTextLog")
        return StartInstallLog(true);
    if (event.Arg1 == L"TwInstallDataLog")
        return StartInstallLog(false);
    return false;
}

bool MsiEventHandler::StartInstallMonitor() {
    LockScope lock(&feedLock_);
    if (monitor_)
        return true;
    if (!db_)
        return false;
    // Held in a local until Start has succeeded: after a failure monitor_ is still null, and a
    // later event can try again.
    auto monitor = std::make_unique<InstallMonitor>(db_->GetSessionHandle(), dispatcher_, kMonitorSequenceStart);
    if (!monitor->Start())
        return false;
    monitor->Subscribe(dispatcher_);
    monitor_ = std::move(monitor);
    return true;
}

bool MsiEventHandler::StartInstallLog(bool textOutput) {
    LockScope lock(&feedLock_);
    if (logGenerator_) {
        // TwInstallTextLog followed by TwInstallDataLog leaves one generator, built with true and
        // then called with false.
        logGenerator_->EnableOutput(textOutput);
        return true;
    }
    if (!db_)
        return false;
    logGenerator_ = std::make_unique<InstallLogGenerator>(db_, dispatcher_, textOutput);
    // The settings are read before subscribing, so the first event the generator receives finds
    // them in place.
    logGenerator_->ReadSettings();
    logGenerator_->Subscribe(dispatcher_);
    return true;
}
