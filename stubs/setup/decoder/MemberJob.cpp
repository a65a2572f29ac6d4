/*
 * Carries one member through decoding on a worker thread and queues what happened for another
 * thread to replay. Run makes the folder and temporary file, then passes the job itself to the
 * decoder as its progress object, so BeforeChunk and Written append records under lock_. End
 * stores the outcome, sets ended_ and only then signals wake_. The outcome fields are read without
 * the lock, so a reader must first see TakeRecords return true.
 */
#include "stubs/setup/decoder/MemberJob.h"
#include <new>

namespace {

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

std::wstring ParentOf(const std::wstring& relative) {
    size_t slash = relative.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
}

}  // namespace

MemberJob::MemberJob(const ZipEntry& entry, const std::wstring& path, const TargetFolder& target,
                     const std::atomic<bool>& stop, HANDLE wake)
    : entry_(entry), path_(path), target_(target), stop_(stop), wake_(wake) {}

void MemberJob::Run(MemberDecoder& decoder) {
    try {
        if (!target_.CreateFolders(ParentOf(path_)))
            return End(Stage::kFolder, MemberDecoder::Result::kWriteFailed, GetLastError());
        if (!out_.Create(target_.FilePath(path_)))
            return End(Stage::kCreate, MemberDecoder::Result::kWriteFailed, GetLastError());
        MemberDecoder::Result result = decoder.Decode(entry_, out_, this);
        // The error code belongs to this thread; the reporting thread reads it here.
        DWORD error = GetLastError();
        // The error is taken before this point because Close and Discard make system calls of
        // their own.
        if (result == MemberDecoder::Result::kOk)
            out_.Close(entry_.modifiedTime);
        else
            out_.Discard();
        End(Stage::kDecode, result, error);
    } catch (const std::bad_alloc&) {
        out_.Discard();
        End(Stage::kDecode, MemberDecoder::Result::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY);
    }
}

void MemberJob::Abandon() { End(Stage::kDecode, MemberDecoder::Result::kOutOfMemory, ERROR_NOT_ENOUGH_MEMORY); }

bool MemberJob::TakeRecords(std::vector<uint64_t>& records) {
    // Clearing happens outside the lock, and the swap gives the emptied buffer back to the
    // decoding thread. Reading ended_ under the same lock means that true marks this batch as the
    // last.
    records.clear();
    ExclusiveLock hold(lock_);
    records.swap(records_);
    return ended_;
}

bool MemberJob::BeforeChunk() {
    if (stop_.load(std::memory_order_relaxed))
        return false;
    Record(kCancelQuestion);
    return true;
}

bool MemberJob::Written(uint64_t doneInMember) {
    Record(doneInMember);
    return !stop_.load(std::memory_order_relaxed);
}

void MemberJob::Record(uint64_t record) {
    // No wake-up per record: under Wine each SetEvent is a server call, and
    // the reporting thread collects the records at its own pace anyway.
    ExclusiveLock hold(lock_);
    records_.push_back(record);
}

void MemberJob::End(Stage stage, MemberDecoder::Result result, DWORD error) {
    stage_ = stage;
    result_ = result;
    error_ = error;
    {
        // Releasing the lock publishes the three fields set above to whichever thread then reads
        // ended_ under it.
        ExclusiveLock hold(lock_);
        ended_ = true;
    }
    SetEvent(wake_);
}
