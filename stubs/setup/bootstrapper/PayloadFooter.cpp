/*
 * Finds the payload footer by searching a file backwards for the magic, then decodes the record
 * around it. LocatePayloadFooter reads window after window through the caller's function,
 * FindFooterMagic searches each one, and ParsePayloadFooter checks the record and derives the base
 * to which stored offsets are added. The first magic found decides: if its record is invalid, the
 * search does not go on.
 */
#include "stubs/setup/bootstrapper/PayloadFooter.h"

#include "stubs/setup/bootstrapper/ExtractResult.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The search ran past the file's start: the seek there fails, and its error
// (not a stale 0, "Success.") is what the caller's message shows.
int NoFooter() {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return kExtractIoError;
}

}  // namespace

std::wstring PayloadFooter::GetId() const {
    std::wstring text;
    text.reserve(sizeof(id));
    for (char c : id) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

int FindFooterMagic(const uint8_t* window, size_t length) {
    using namespace PayloadFormat;
    if (window == nullptr || length < kMagicLength) return -1;
    // Counts down from the last place where a whole magic fits, index 1014 in a window of 1024
    // bytes.
    for (size_t i = length - kMagicLength + 1; i-- > 0;) {
        if (IsMagicAt(window + i)) return static_cast<int>(i);
    }
    return -1;
}

int ParsePayloadFooter(const uint8_t* bytes, size_t length, int64_t position, PayloadFooter& footer) {
    using namespace PayloadFormat;
    if (bytes == nullptr || length < kFooterSize) return kExtractIoError;
    PayloadFooter f;
    f.nameValueCount = ReadU32(bytes + 0);
    f.nameValueTableOffset = ReadU32(bytes + 4);
    f.entryCount = ReadU32(bytes + 8);
    f.formatVersion = ReadU32(bytes + 12);
    f.footerOffset = ReadU32(bytes + 16);
    f.fileTableOffset = ReadU32(bytes + 20);
    f.payloadStart = ReadU32(bytes + 24);
    std::memcpy(f.id, bytes + 28, sizeof(f.id));
    f.flags = ReadU32(bytes + 60);
    std::memcpy(f.magic, bytes + kMagicOffset, sizeof(f.magic));
    if (!IsMagicAt(f.magic) || f.formatVersion != kFormatVersion) {
        return kExtractBadFooter;
    }
    // A footer found at 5000 with a footerOffset of 4000 gives base 1000, so stored offset 200
    // lies at 1200. footer is written only once the record has passed its checks.
    f.base = position - static_cast<int64_t>(f.footerOffset);
    footer = f;
    return kExtractOk;
}

int LocatePayloadFooter(int64_t fileSize, const PayloadReadAt& readAt, PayloadFooter& footer) {
    using namespace PayloadFormat;
    std::unique_ptr<uint8_t[]> window(new (std::nothrow) uint8_t[kSearchWindow]);
    if (!window) return kExtractOutOfMemory;

    for (int64_t k = 1;; ++k) {
        // The first window ends at the file's end. A file shorter than 1024 bytes therefore has no
        // footer.
        const int64_t start = k == 1 ? fileSize - kSearchWindow : fileSize - kSearchStep * k;
        if (start < 0) return NoFooter();
        if (!readAt(start, window.get(), kSearchWindow)) return kExtractIoError;
        const int at = FindFooterMagic(window.get(), kSearchWindow);
        if (at < 0) continue;

        const int64_t position = start + at - static_cast<int64_t>(kMagicOffset);
        uint8_t record[kFooterSize];
        // The magic sits 64 bytes into the record, so one found closer to the file's start cannot
        // belong to a whole footer.
        if (position < 0) return NoFooter();
        if (!readAt(position, record, kFooterSize)) return kExtractIoError;
        return ParsePayloadFooter(record, sizeof(record), position, footer);
    }
}
