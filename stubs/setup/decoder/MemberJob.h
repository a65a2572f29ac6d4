#pragma once
// One file member of an extraction, handed from the thread that decodes it to
// the thread that reports progress and puts files in place in member order.
// The decoding thread records what the serial loop would have reported
// (a cancel question before each chunk, the bytes written after each block);
// the reporting thread takes those records and replays them to the setup's
// progress object, so the setup sees the same calls in the same order
// whichever thread decoded the member and when.
#include "stubs/setup/decoder/MemberDecoder.h"
#include "stubs/setup/decoder/MemberProgress.h"
#include "stubs/setup/decoder/OutputFile.h"
#include "stubs/setup/decoder/TargetFolder.h"
#include "stubs/setup/decoder/ZipEntry.h"
#include <windows.h>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MemberJob : private MemberProgress {
public:
    // The record that stands for a cancel question; every other record is
    // the member's decoded byte count so far.
    static constexpr uint64_t kCancelQuestion = UINT64_MAX;

    enum class Stage {
        kFolder,  // the member's folder could not be created
        kCreate,  // its temporary file could not be created
        kDecode,  // the decoder's result decides
    };

    // stop is polled before each chunk and block; wake (an event) is set
    // when the job ends. path is below target.
    MemberJob(const ZipEntry& entry, const std::wstring& path, const TargetFolder& target,
              const std::atomic<bool>& stop, HANDLE wake);
    MemberJob(const MemberJob&) = delete;
    MemberJob& operator=(const MemberJob&) = delete;

    // Decoding thread: makes the member's folder and temporary file, decodes
    // into it and closes it. Never throws: a failed allocation ends the job
    // with kOutOfMemory.
    void Run(MemberDecoder& decoder);
    // Ends a job that no thread will run (kOutOfMemory at kDecode).
    void Abandon();

    // Reporting thread: moves the records made since the last call into
    // records (replacing its contents) and tells whether the job has ended;
    // once it has, no record follows.
    bool TakeRecords(std::vector<uint64_t>& records);
    // After the end: where and how the job ended, and the system error
    // code seen there.
    Stage FailedStage() const { return stage_; }
    MemberDecoder::Result Outcome() const { return result_; }
    DWORD Error() const { return error_; }
    // Moves the decoded file over its target. False with the last error set
    // when that fails (the temporary file is then removed).
    bool MoveIntoPlace() { return out_.MoveIntoPlace(); }

private:
    bool BeforeChunk() override;
    bool Written(uint64_t doneInMember) override;
    void Record(uint64_t record);
    void End(Stage stage, MemberDecoder::Result result, DWORD error);

    const ZipEntry& entry_;
    const std::wstring& path_;
    const TargetFolder& target_;
    const std::atomic<bool>& stop_;
    HANDLE wake_;
    OutputFile out_;

    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<uint64_t> records_;  // guarded by lock_
    bool ended_ = false;             // guarded by lock_; the fields below are set before it
    Stage stage_ = Stage::kDecode;
    MemberDecoder::Result result_ = MemberDecoder::Result::kOk;
    DWORD error_ = 0;
};
