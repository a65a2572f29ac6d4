#pragma once
// Runs one extraction batch on a worker thread while the calling thread
// reports the total and signals the progress object: plain entries first,
// then the archive jobs. The calling thread waits for the worker.
#include "platform/core/RcString.h"
#include "stubs/setup/bootstrapper/ExtractionCallbacks.h"

#include <cstdint>
#include <vector>

// Whoever learns that an entry (or external file) is on disk.
class IExtractionSink {
public:
    // Marks the entry extracted when fromPayload is true.
    virtual void MarkExtracted(int entryIndex, bool fromPayload) = 0;

protected:
    ~IExtractionSink() = default;
};

class PayloadExtractor;

// One archive of a batch, decoded on the worker thread.
class DecoderWorkerJob {
public:
    virtual ~DecoderWorkerJob() = default;
    // Decodes the archive, reporting through the batch's objects (either may
    // be null). Returns an ExtractResult: 0, 14 (a write failed), 15 (cancelled).
    virtual int Extract(IByteProgress* progress, IDiskSpaceCheck* spaceCheck) = 0;

    int entryIndex = -1;      // -1 for an external file
    uint32_t group = 0;       // 0 for an external file
    bool fromPayload = true;
    uint64_t contentSize = 0; // decoded bytes, counted into the batch total
    RcString reportPath;      // shown when the job begins; may be empty
};

class DecoderWorker {
public:
    // The extractor copies the plain entries and is told of finished archives;
    // the jobs are borrowed and outlive Run.
    DecoderWorker(PayloadExtractor& extractor, std::vector<int> plainEntries, std::vector<DecoderWorkerJob*> jobs);
    DecoderWorker(const DecoderWorker&) = delete;
    DecoderWorker& operator=(const DecoderWorker&) = delete;

    // With a progress object: hands it a start event, reports the total
    // (plain entry sizes + job content sizes) with Begin and calls Signal on
    // this thread; the worker starts once the event is set. Returns the
    // batch's ExtractResult; the first failure ends the batch and calls
    // Finish. 3 when the thread or event cannot be made.
    int Run(const ExtractionCallbacks* callbacks);

private:
    static DWORD WINAPI ThreadMain(void* self);
    int Work();

    PayloadExtractor& extractor_;
    std::vector<int> plainEntries_;
    std::vector<DecoderWorkerJob*> jobs_;
    const ExtractionCallbacks* callbacks_ = nullptr;
    HANDLE startEvent_ = nullptr;  // owned by Run
};
