#pragma once
// Writes the decoded bytes of a member and sums their CRC-32 on a thread of
// its own, so that the inflate loop waits for neither. The bytes are copied
// into a ring of three buffers and handed over a full buffer at a time (each
// hand-over costs a wake-up); one member at a time, fed by one thread.
#include "platform/core/Holders.h"
#include "stubs/setup/decoder/MemberProgress.h"
#include "stubs/setup/decoder/OutputFile.h"
#include <windows.h>
#include <cstdint>
#include <memory>

class BlockWriter {
public:
    enum class Status {
        kOk,
        kWriteFailed,
        kStopped,  // the progress asked to stop
    };

    BlockWriter() = default;
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Allocates the buffers and starts the thread. False when either fails;
    // the caller then writes by itself.
    bool Start();
    // Begins a member: its blocks go to out, and progress (may be null) gets
    // Written with the member's byte count after each one. The CRC is summed
    // by the writing thread, or by the feeding one with sumWhileFeeding
    // (stored data: there the writing thread has the longer part).
    void Begin(OutputFile& out, MemberProgress* progress, bool sumWhileFeeding);
    // Copies length bytes into the ring, waiting while every buffer is
    // taken. False once the member failed or stopped.
    bool Put(const uint8_t* data, uint32_t length);
    // The same in two steps, for data read straight into the ring: Claim
    // waits for room and returns where the next bytes go and how many fit
    // (null once the member failed or stopped); Filled says how many were
    // put there.
    uint8_t* Claim(uint32_t& room);
    void Filled(uint32_t length);
    // Waits until every queued block is written and ends the member: its
    // status, the CRC-32 of its bytes and the error code of a failed write.
    Status Finish(uint32_t& crc, DWORD& error);

    static constexpr uint32_t kBlockSize = 256 * 1024;

private:
    static constexpr size_t kBuffers = 3;
    static DWORD WINAPI ThreadMain(void* self);
    void Loop();
    // Hands the filled buffer slot to the writing thread.
    void Queue(size_t slot);

    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    // Guarded by lock_.
    // Allocated without being filled: pages a small member never reaches
    // stay out of the working set.
    std::unique_ptr<uint8_t[]> buffers_[kBuffers];
    uint32_t lengths_[kBuffers] = {};
    size_t first_ = 0;   // the oldest queued block
    size_t queued_ = 0;  // blocks waiting or being written
    bool quit_ = false;
    // Bytes in the buffer being filled, the one after the queued ones; used
    // by the feeding thread only.
    uint32_t filling_ = 0;
    bool sumWhileFeeding_ = false;
    uint32_t feedingCrc_ = 0;
    Status status_ = Status::kOk;
    DWORD error_ = 0;
    // Used by the writing thread between Begin and Finish.
    OutputFile* out_ = nullptr;
    MemberProgress* progress_ = nullptr;
    uint32_t crc_ = 0;
    uint64_t written_ = 0;
    ScopedHandle thread_;
};
