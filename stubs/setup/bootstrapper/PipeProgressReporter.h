#pragma once
// Turns extraction progress into messages over a setup pipe: installer
// message types as decimal numbers followed by their data. The peer cancels
// by answering "CLOSE" to the second number of any pair. Lives for one
// extraction and ends it with "CLOSE".
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include "stubs/setup/bootstrapper/PipeChannel.h"

#include <cstdint>

class PipeProgressReporter : public IByteProgress, public IDiskSpaceCheck {
public:
    // Message types sent (the installer's INSTALLMESSAGE values).
    static constexpr int kResolveSource = 0x07000000;  // a disk-space question
    static constexpr int kActionStart = 0x08000000;    // a file begins: its group
    static constexpr int kActionData = 0x09000000;     // a file begins: its path
    static constexpr int kProgress = 0x0A000000;       // bytes done
    static constexpr int kCommonData = 0x0B000000;     // total bytes of the batch
    static constexpr int kInitialize = 0x0C000000;     // end of an extraction

    // The channel is borrowed and outlives the reporter.
    explicit PipeProgressReporter(PipeChannel& channel) : channel_(channel) {}
    // Sends "CLOSE".
    ~PipeProgressReporter();
    PipeProgressReporter(const PipeProgressReporter&) = delete;
    PipeProgressReporter& operator=(const PipeProgressReporter&) = delete;

    // IByteProgress. ReportFile takes the entry's group in place of a size.
    void Begin(uint64_t total) override;
    void SetCancelAllowed(bool) override {}
    void Signal() override;
    void Finish() override;
    void SetSignalEvent(HANDLE event) override { signalEvent_ = event; }
    void ReportFile(const wchar_t* name, uint64_t group) override;
    void SetOverrideText(const wchar_t*) override {}
    void BeginItem(uint64_t) override {}
    bool Update(uint64_t doneInItem) override;
    bool IsCancelled() override { return channel_.IsPeerClosed(); }

    // IDiskSpaceCheck: asks the peer; true unless it answered "CLOSE".
    bool CheckSpace(const wchar_t* folder, uint64_t bytes) override;

private:
    PipeChannel& channel_;
    HANDLE signalEvent_ = nullptr;  // not owned
    uint64_t doneBefore_ = 0;
    uint64_t lastItemDone_ = 0;
};
