/*
 * Chooses how many decoding workers to run from the processors, the file members and the free
 * memory, with one as the floor.
 */
#include "stubs/setup/decoder/WorkerCount.h"
#include <windows.h>
#include <algorithm>

namespace {
// The buffers of all workers may take this share of the available memory.
constexpr uint64_t kMemoryShare = 16;
}  // namespace

unsigned ChooseWorkerCount(unsigned processors, size_t fileMembers, uint64_t availableMemory) {
    uint64_t count = std::min<uint64_t>({processors, kMaxWorkers, fileMembers});
    // Four workers need 64 times kWorkerBufferBytes available; with less, the count drops straight
    // to one.
    if (count * kWorkerBufferBytes * kMemoryShare > availableMemory)
        count = 1;
    return count < 1 ? 1u : static_cast<unsigned>(count);
}

unsigned ProcessorsOfThisProcess() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
    }
    unsigned count = 0;
    // Each step clears the lowest set bit, so mask 1011 takes three steps.
    for (; process; process &= process - 1)
        ++count;
    return count;
}

uint64_t AvailableMemory() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    // On failure the maximum is returned, which keeps the memory test from lowering the count.
    if (!GlobalMemoryStatusEx(&status))
        return UINT64_MAX;
    return status.ullAvailPhys;
}
