// PayloadExtractor: the copy of the decoder library that the batches load.
#include "stubs/setup/bootstrapper/PayloadExtractor.h"

#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using namespace PayloadFormat;

// Puts the decoder library on disk and proves that the file there is the packaged one before it is
// loaded. ExtractDecoder copies the entry unless that was done already, opens the result without
// sharing write or delete access, and has MatchesEntry compare it with the package through that
// same handle. The caller gets path and lock together and must keep lock until the load. When the
// check fails the lock is closed again.
int PayloadExtractor::ExtractDecoder(RcString& path, ScopedHandle& lock) {
    lock.Close();
    const int index = FindEntry(kKindDecoder, kGroupDecoder);
    if (index < 0) return kExtractNoDecoder;
    const PayloadEntry& entry = entries_[static_cast<size_t>(index)];
    path = extractionFolder_ + entry.name;
    if (!entry.extracted) {
        // The copy overwrites whatever lies there; a file that cannot be
        // replaced must not be loaded in its place.
        const int copied = ExtractEntry(index, nullptr);
        if (copied != kExtractOk) {
            LogIfOn((RcString(L"Failed to extract the decoder library: ") + path).GetString());
            return kExtractNoDecoder;
        }
        AddToDeleteList(path);
    }
    // Held until the library is loaded: nobody may write, rename or delete
    // the file between this check and the load.
    lock.Reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!lock || !MatchesEntry(entry, lock.Get())) {
        lock.Close();
        LogIfOn((RcString(L"The decoder library is not the one extracted: ") + path).GetString());
        return kExtractNoDecoder;
    }
    return kExtractOk;
}

// Compares size first, then content against the package's own data, so an earlier copy is checked
// as strictly as a new one. It moves the position of both handles.
bool PayloadExtractor::MatchesEntry(const PayloadEntry& entry, HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart != static_cast<LONGLONG>(entry.size)) return false;
    LARGE_INTEGER at;
    at.QuadPart = footer_.Position(entry.offset);
    LARGE_INTEGER start = {};
    if (at.QuadPart < 0 || !SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN) ||
        !SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    constexpr uint32_t kChunk = 64 * 1024;
    std::unique_ptr<uint8_t[]> expected(new (std::nothrow) uint8_t[kChunk]);
    std::unique_ptr<uint8_t[]> actual(new (std::nothrow) uint8_t[kChunk]);
    if (!expected || !actual) return false;
    // A filter of its own, declared outside the loop, keeps its place in the entry from one chunk
    // to the next and leaves filter_ alone.
    ByteInversionFilter filter(0, kInvertedHead);
    const bool inverted = (entry.flags & kEntryInverted) != 0;
    // ReadFile may deliver less than asked, and zero bytes means the end of the file, which counts
    // as a mismatch.
    auto readExactly = [](HANDLE from, uint8_t* buffer, DWORD count) {
        while (count > 0) {
            DWORD read = 0;
            if (!ReadFile(from, buffer, count, &read, nullptr) || read == 0) return false;
            buffer += read;
            count -= read;
        }
        return true;
    };
    // An entry of 150000 bytes is compared in chunks of 65536, 65536 and 18928.
    for (uint32_t left = entry.size; left > 0;) {
        const DWORD count = std::min(left, kChunk);
        if (!readExactly(file_.Get(), expected.get(), count) || !readExactly(file, actual.get(), count)) return false;
        if (inverted) filter.Filter(expected.get(), count);
        if (std::memcmp(expected.get(), actual.get(), count) != 0) return false;
        left -= count;
    }
    return true;
}
