#pragma once
// The bridge from the setup's progress interfaces to the event system: when
// the package drives a setup step (prerequisite search, extraction), the
// step reports here and every report becomes an installer-style progress
// event on the run's dispatcher, so that the package's own progress bar,
// action text and Cancel button serve the step.
//
// Built on the step's thread around one step. The reports are published on
// the calling thread; the cancel request (5065) arrives on a control-event
// publisher thread and only sets an atomic flag, seen at the next
// IsCancelled or Update.
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"
#include "stubs/setup/eventsystem/EventSubscriber.h"
#include "stubs/setup/prerequisites/IBootstrapperProgress.h"
#include <atomic>
#include <cstdint>
#include <string>

class EventDispatcher;
class IBootstrapper;

class BoostrapperProgressImpl : public IBootstrapperProgress,
                                public EventSubscriber,
                                public IByteProgress,
                                public IDiskSpaceCheck {
public:
    // Both borrowed. Subscribes to 5065 when there is a dispatcher (without
    // one nothing is published and the object never cancels), then registers
    // its byte progress and space check with the owner (SetProgressSink)
    // for the extractions of the step.
    BoostrapperProgressImpl(EventDispatcher* dispatcher, IBootstrapper* owner);
    // Unsubscribes (waiting for a 5065 in flight) and registers null.
    ~BoostrapperProgressImpl() override;
    BoostrapperProgressImpl(const BoostrapperProgressImpl&) = delete;
    BoostrapperProgressImpl& operator=(const BoostrapperProgressImpl&) = delete;

    // IBootstrapperProgress. Every event has empty texts and 0 in the fields
    // not named. Subscribers' exceptions pass through to the step.
    // count > 0: TwResetProgress with Param1 count; otherwise nothing.
    void SetRange(int count, int reserved) override;
    // TwResetProgress with Param1 total (also 0).
    void Begin(int flag, int total, const wchar_t* name) override;
    // 5043.
    void End(int ok, int reserved) override;
    // TwProgressReport with Param1 units.
    void Step(int units) override;
    // The cancel flag (both interfaces); once set it stays set.
    bool IsCancelled() override;
    bool IsPaused() override { return false; }
    // kErrorCredentialsNeeded with a CredentialsProvider whose dialog the
    // user confirmed: ERROR_RETRY. Otherwise the owner gets code (and subject
    // when not null, the user part of every URL in it masked as "***") as
    // the step error, and the answer is code.
    int OnError(const wchar_t* subject, int code, void* context) override;
    // ActionText with Arg1 text, then TwProgressReport with Param1 1.
    void SetActionText(const wchar_t* text, int kind, int reserved) override;

    // EventSubscriber: 5065 sets the cancel flag (true); other ids false.
    bool OnEvent(const Event& event) override;
    std::wstring GetName() const override { return L"BoostrapperProgressImpl"; }

    // IByteProgress, called by extractions, also from decoder.dll: nothing
    // here throws; an exception of a subscriber is presented and cancels the
    // extraction. Ticks are bytes divided by a divisor that becomes 1024 from
    // the first total of 2^31 bytes or more on, for the object's life.
    // Restarts the counters; TwResetProgress with Param1 the total in ticks.
    void Begin(uint64_t total) override;
    void SetCancelAllowed(bool) override {}
    // Sets the stored ready event, when one is stored.
    void Signal() override;
    void Finish() override {}
    void SetSignalEvent(HANDLE event) override { readyEvent_ = event; }
    // Not null name: ActionText with the extraction stage text of the
    // owner's settings, its first "%s" replaced by the file part of name.
    void ReportFile(const wchar_t* name, uint64_t size) override;
    void SetOverrideText(const wchar_t*) override {}
    // The previous item counts as done; size is the new item's.
    void BeginItem(uint64_t size) override;
    // Unless cancelled: TwProgressReport with the ticks gained since the last
    // report. Answers the cancel flag.
    bool Update(uint64_t doneInItem) override;

    // IDiskSpaceCheck: the setup's free-space prompt (false at once without UI).
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override;

    // The stage text with its first "%s" replaced by name; every other
    // character, "%" included, is kept as it is (the text comes from the
    // package's settings and is never used as a format).
    static std::wstring ReplaceFirstPlaceholder(const std::wstring& text, const std::wstring& name);
    // The text after the last "\" or ">" of path (all of it without either).
    static std::wstring FilePart(const std::wstring& path);

protected:
    const EventId* GetEventIds() const override;

private:
    void Publish(const Event& event);
    // Publish for the IByteProgress calls: catches at the module boundary.
    void PublishFromExtraction(const Event& event);

    EventDispatcher* dispatcher_;
    IBootstrapper* owner_;
    ExtractionCallbacks registration_;
    std::atomic<bool> cancelled_{false};
    int byteTicks_ = 0;
    uint64_t bytesBeforeItem_ = 0;
    int lastTicks_ = 0;
    uint64_t itemSize_ = 0;
    uint32_t divisor_ = 1;
    HANDLE readyEvent_ = nullptr;  // borrowed from the extraction that set it
};
