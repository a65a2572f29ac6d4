#pragma once
// How many threads decode the members of one archive.
#include <cstddef>
#include <cstdint>

// Memory one worker holds for its buffers and its inflate state.
constexpr uint64_t kWorkerBufferBytes = 256 * 1024;
// Under Wine a thread alone adds about 1 MiB to the working set (measured:
// 8 idle threads +7.4 MiB), so four workers keep an extraction within 4 MiB
// of a one-member one; four already decode 8 members over twice as fast.
constexpr unsigned kMaxWorkers = 4;

// At most processors and kMaxWorkers, at most one per file member, and one
// when availableMemory cannot hold the buffers of more with room to spare;
// never less than 1.
unsigned ChooseWorkerCount(unsigned processors, size_t fileMembers, uint64_t availableMemory);

// The processors this process may run on (its affinity mask), at least 1.
unsigned ProcessorsOfThisProcess();
// The physical memory still available, or UINT64_MAX when the system cannot tell.
uint64_t AvailableMemory();
