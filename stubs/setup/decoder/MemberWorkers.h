#pragma once
// The threads that decode the file members of one extraction. Each thread has
// its own reader and MemberDecoder and takes the next job not yet taken, so
// jobs start in member order and end in any order. The destructor stops and
// joins them.
#include "platform/core/Holders.h"
#include "stubs/setup/decoder/ArchiveReader.h"
#include "stubs/setup/decoder/BlockWriter.h"
#include "stubs/setup/decoder/CngAlgorithms.h"
#include "stubs/setup/decoder/MemberJob.h"
#include <windows.h>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class MemberWorkers {
public:
    // algorithms must be open already when a member is encrypted: the threads
    // share them and do not open them.
    MemberWorkers(const ArchiveReader& reader, CngAlgorithms& algorithms, const std::string& password);
    ~MemberWorkers();
    MemberWorkers(const MemberWorkers&) = delete;
    MemberWorkers& operator=(const MemberWorkers&) = delete;

    // The flag and the event to build the jobs with. False when the event
    // cannot be created.
    bool Prepare();
    const std::atomic<bool>& StopFlag() const { return stop_; }
    HANDLE WakeEvent() const { return wake_.Get(); }

    // Starts up to count threads over jobs (which must outlive this object).
    // False when not even one thread starts.
    bool Start(std::vector<std::unique_ptr<MemberJob>>& jobs, unsigned count);
    // Waits up to milliseconds for a job to end or a thread to exit. False
    // on a timeout.
    bool WaitForNews(DWORD milliseconds) const;
    // Threads still running; once 0, a job that has not ended never will.
    long Running() const { return running_.load(); }
    // Asks every thread to stop at its next chunk and waits for all of them.
    void StopAndJoin();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Work();

    const ArchiveReader& reader_;
    CngAlgorithms& algorithms_;
    const std::string& password_;
    std::vector<std::unique_ptr<MemberJob>>* jobs_ = nullptr;
    bool alone_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<long> next_{0};
    std::atomic<long> running_{0};
    ScopedHandle wake_;
    std::vector<ScopedHandle> threads_;
};
