/*
 * Runs a batch on a second thread while the calling thread looks after the progress object, then
 * waits and hands the thread's exit code back as the batch result. The callbacks and the start
 * event are stored before the thread starts and stay unchanged until it has ended, so they need no
 * lock. The worker stops at the first result other than kExtractOk.
 */
#include "stubs/setup/bootstrapper/DecoderWorker.h"

#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include <new>

DecoderWorker::DecoderWorker(PayloadExtractor& extractor, std::vector<int> plainEntries,
                             std::vector<DecoderWorkerJob*> jobs)
    : extractor_(extractor), plainEntries_(std::move(plainEntries)), jobs_(std::move(jobs)) {}

int DecoderWorker::Run(const ExtractionCallbacks* callbacks) {
    callbacks_ = callbacks;
    IByteProgress* progress = callbacks ? callbacks->progress : nullptr;

    ScopedHandle startEvent;
    if (progress) {
        // The event resets itself and starts unset, which suits the worker's single wait. It must
        // be stored before the thread is created, or Work could see null and start at once.
        startEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!startEvent) return kExtractOutOfMemory;
        startEvent_ = startEvent.Get();
        progress->SetSignalEvent(startEvent_);
    }
    ScopedHandle thread(CreateThread(nullptr, 0, &DecoderWorker::ThreadMain, this, 0, nullptr));
    if (!thread) {
        startEvent_ = nullptr;
        return kExtractOutOfMemory;
    }
    if (progress) {
        uint64_t total = 0;
        // For example, jobs of 1000 and 500 bytes and a plain entry of 20 bytes give Begin a total
        // of 1520.
        for (const DecoderWorkerJob* job : jobs_) total += job->contentSize;
        for (int index : plainEntries_) total += extractor_.GetEntry(index).size;
        progress->Begin(total);
        // A windowed viewer shows itself here and sets the event when ready.
        progress->Signal();
    }
    WaitForSingleObject(thread.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeThread(thread.Get(), &code)) code = 0;
    startEvent_ = nullptr;
    return static_cast<int>(code);
}

DWORD WINAPI DecoderWorker::ThreadMain(void* self) {
    // Nothing may leave a thread routine.
    try {
        return static_cast<DWORD>(static_cast<DecoderWorker*>(self)->Work());
    } catch (const std::bad_alloc&) {
        return kExtractOutOfMemory;
    } catch (...) {
        return kExtractIoError;
    }
}

int DecoderWorker::Work() {
    if (startEvent_) WaitForSingleObject(startEvent_, INFINITE);
    IByteProgress* progress = callbacks_ ? callbacks_->progress : nullptr;
    IDiskSpaceCheck* spaceCheck = callbacks_ ? callbacks_->spaceCheck : nullptr;

    for (int index : plainEntries_) {
        const int result = extractor_.ExtractEntry(index, callbacks_);
        if (result != kExtractOk) {
            if (progress) progress->Finish();
            return result;
        }
    }
    for (DecoderWorkerJob* job : jobs_) {
        if (progress) progress->ReportFile(job->reportPath.GetString(), job->group);
        const int result = job->Extract(progress, spaceCheck);
        if (result != kExtractOk) {
            if (progress) progress->Finish();
            return result;
        }
        // Each archive is marked as soon as it is done, so those finished before a later failure
        // stay marked.
        static_cast<IExtractionSink&>(extractor_).MarkExtracted(job->entryIndex, job->fromPayload);
    }
    return kExtractOk;
}
