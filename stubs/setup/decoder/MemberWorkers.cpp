#include "stubs/setup/decoder/MemberWorkers.h"
#include "stubs/setup/decoder/DecoderLog.h"
#include <new>

namespace {
// The decoding threads keep their buffers on the heap; the executable's
// default reserve for each of them would be wasted address space.
constexpr SIZE_T kThreadStack = 512 * 1024;
}  // namespace

MemberWorkers::MemberWorkers(const ArchiveReader& reader, CngAlgorithms& algorithms, const std::string& password)
    : reader_(reader), algorithms_(algorithms), password_(password) {}

MemberWorkers::~MemberWorkers() { StopAndJoin(); }

bool MemberWorkers::Prepare() {
    wake_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return wake_.IsValid();
}

bool MemberWorkers::Start(std::vector<std::unique_ptr<MemberJob>>& jobs, unsigned count) {
    jobs_ = &jobs;
    alone_ = count == 1;
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        running_.fetch_add(1);
        HANDLE thread = CreateThread(nullptr, kThreadStack, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!thread) {
            running_.fetch_sub(1);
            DecoderLog(L"a decoding thread could not start (error " + std::to_wstring(GetLastError()) + L")");
            break;
        }
        threads_.emplace_back(thread);
    }
    return !threads_.empty();
}

bool MemberWorkers::WaitForNews(DWORD milliseconds) const {
    return WaitForSingleObject(wake_.Get(), milliseconds) == WAIT_OBJECT_0;
}

void MemberWorkers::StopAndJoin() {
    stop_.store(true);
    for (ScopedHandle& thread : threads_)
        WaitForSingleObject(thread.Get(), INFINITE);
    threads_.clear();
}

DWORD WINAPI MemberWorkers::ThreadMain(void* self) {
    auto* workers = static_cast<MemberWorkers*>(self);
    // Nothing may leave a thread routine; the jobs report their own failures.
    try {
        workers->Work();
    } catch (...) {
        DecoderLog(L"a decoding thread ran out of memory");
    }
    workers->running_.fetch_sub(1);
    SetEvent(workers->wake_.Get());
    return 0;
}

void MemberWorkers::Work() {
    ArchiveReader reader(reader_);
    MemberDecoder decoder(reader, algorithms_, password_);
    // A lone worker hands its writes and CRC to a thread of their own; with
    // several, the other members keep the processors busy instead.
    BlockWriter writer;
    if (alone_ && writer.Start())
        decoder.UseWriter(&writer);
    const long count = static_cast<long>(jobs_->size());
    for (;;) {
        if (stop_.load())
            return;
        long index = next_.fetch_add(1);
        if (index >= count)
            return;
        (*jobs_)[index]->Run(decoder);
    }
}
