/*
 * Passes decoded bytes from the feeding thread to a writing thread through a ring of buffers.
 * After one Start, a member takes Begin, then Put calls or pairs of Claim and Filled, then Finish.
 * Filled counts bytes into the buffer behind the queued ones and queues it once full; Loop writes
 * the oldest block and then frees its place. Both threads sleep on the same condition variable, so
 * a change to the queue wakes all waiters. A failure stays in status_ until the next Begin, and
 * Finish reports it.
 */
#include "stubs/setup/decoder/BlockWriter.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr SIZE_T kThreadStack = 256 * 1024;
}  // namespace

BlockWriter::~BlockWriter() {
    // Without a thread, as after a failed Start, there is nothing to stop or wait for.
    if (!thread_)
        return;
    AcquireSRWLockExclusive(&lock_);
    quit_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
    // Loop ends only on an empty queue, so blocks still queued are dealt with first. The buffers
    // and the lock must outlive the thread, hence the endless wait.
    WaitForSingleObject(thread_.Get(), INFINITE);
}

bool BlockWriter::Start() {
    for (std::unique_ptr<uint8_t[]>& buffer : buffers_) {
        buffer.reset(new (std::nothrow) uint8_t[kBlockSize]);
        if (!buffer)
            return false;
    }
    // With this flag kThreadStack is the address space reserved for the stack, not memory
    // committed at once.
    thread_.Reset(CreateThread(nullptr, kThreadStack, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    return thread_.IsValid();
}

void BlockWriter::Begin(OutputFile& out, MemberProgress* progress, bool sumWhileFeeding) {
    sumWhileFeeding_ = sumWhileFeeding;
    feedingCrc_ = crc32(0, nullptr, 0);
    AcquireSRWLockExclusive(&lock_);
    out_ = &out;
    progress_ = progress;
    crc_ = crc32(0, nullptr, 0);
    written_ = 0;
    status_ = Status::kOk;
    error_ = 0;
    filling_ = 0;
    ReleaseSRWLockExclusive(&lock_);
}

bool BlockWriter::Put(const uint8_t* data, uint32_t length) {
    while (length) {
        uint32_t room = 0;
        uint8_t* at = Claim(room);
        if (!at)
            return false;
        uint32_t take = std::min(length, room);
        std::memcpy(at, data, take);
        Filled(take);
        data += take;
        length -= take;
    }
    return true;
}

uint8_t* BlockWriter::Claim(uint32_t& room) {
    AcquireSRWLockExclusive(&lock_);
    // A failure also ends the wait, so the feeder learns of it without waiting for a free buffer.
    while (queued_ == kBuffers && status_ == Status::kOk)
        SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    bool ok = status_ == Status::kOk;
    // This sum names the same buffer while the writer catches up: first_ 2 and queued_ 1 give slot
    // 0, and once that block is written first_ 0 and queued_ 0 give slot 0 again. Filled and
    // Finish can therefore work it out anew.
    size_t slot = (first_ + queued_) % kBuffers;
    ReleaseSRWLockExclusive(&lock_);
    if (!ok)
        return nullptr;
    // The buffer being filled is not touched by the writing thread until it
    // is queued.
    room = kBlockSize - filling_;
    return buffers_[slot].get() + filling_;
}

void BlockWriter::Filled(uint32_t length) {
    // The new bytes start at filling_, so they are summed before it moves on.
    if (sumWhileFeeding_) {
        AcquireSRWLockShared(&lock_);
        size_t slot = (first_ + queued_) % kBuffers;
        ReleaseSRWLockShared(&lock_);
        feedingCrc_ = crc32(feedingCrc_, buffers_[slot].get() + filling_, length);
    }
    filling_ += length;
    if (filling_ == kBlockSize) {
        AcquireSRWLockShared(&lock_);
        size_t slot = (first_ + queued_) % kBuffers;
        ReleaseSRWLockShared(&lock_);
        Queue(slot);
    }
}

void BlockWriter::Queue(size_t slot) {
    AcquireSRWLockExclusive(&lock_);
    // The length is set before the block counts as queued, since Loop reads it without the lock.
    lengths_[slot] = filling_;
    ++queued_;
    filling_ = 0;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
}

BlockWriter::Status BlockWriter::Finish(uint32_t& crc, DWORD& error) {
    AcquireSRWLockExclusive(&lock_);
    // queued_ < kBuffers whenever bytes are being filled.
    bool partial = filling_ > 0 && status_ == Status::kOk;
    size_t slot = (first_ + queued_) % kBuffers;
    ReleaseSRWLockExclusive(&lock_);
    if (partial)
        Queue(slot);
    // After a failure the partial block was not queued; its bytes are dropped here.
    filling_ = 0;
    AcquireSRWLockExclusive(&lock_);
    // A block being written still counts in queued_, so at zero the thread has finished with out_
    // and progress_.
    while (queued_ > 0)
        SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    Status status = status_;
    crc = sumWhileFeeding_ ? feedingCrc_ : crc_;
    error = error_;
    out_ = nullptr;
    progress_ = nullptr;
    ReleaseSRWLockExclusive(&lock_);
    return status;
}

DWORD WINAPI BlockWriter::ThreadMain(void* self) {
    static_cast<BlockWriter*>(self)->Loop();
    return 0;
}

void BlockWriter::Loop() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (queued_ == 0 && !quit_)
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (queued_ == 0)
            break;
        size_t slot = first_;
        bool ok = status_ == Status::kOk;
        // Writing happens without the lock so that the feeder can go on. The slot stays counted in
        // queued_, which keeps Claim from handing it out.
        ReleaseSRWLockExclusive(&lock_);

        // After a failure the blocks still queued are dropped.
        Status status = Status::kOk;
        DWORD error = 0;
        if (ok) {
            const uint8_t* data = buffers_[slot].get();
            uint32_t length = lengths_[slot];
            if (!out_->Write(data, length)) {
                status = Status::kWriteFailed;
                error = GetLastError();
            } else {
                if (!sumWhileFeeding_)
                    crc_ = crc32(crc_, data, length);
                written_ += length;
                // A thread routine lets nothing escape: the progress records
                // may fail to grow.
                try {
                    if (progress_ && !progress_->Written(written_))
                        status = Status::kStopped;
                } catch (const std::bad_alloc&) {
                    status = Status::kWriteFailed;
                    error = ERROR_NOT_ENOUGH_MEMORY;
                }
            }
        }

        AcquireSRWLockExclusive(&lock_);
        // Only the first failure is recorded: later blocks see ok as false and leave status_ and
        // error_ alone.
        if (ok && status != Status::kOk) {
            status_ = status;
            error_ = error;
        }
        first_ = (first_ + 1) % kBuffers;
        --queued_;
        WakeAllConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}
