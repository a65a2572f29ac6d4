#pragma once
// The payload footer and the search that finds it. Pure: the search reads
// through a caller's function, so it runs over a file or over bytes in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct PayloadFooter {
    uint32_t nameValueCount = 0;
    uint32_t nameValueTableOffset = 0;
    uint32_t entryCount = 0;
    uint32_t formatVersion = 0;
    uint32_t footerOffset = 0;
    uint32_t fileTableOffset = 0;
    uint32_t payloadStart = 0;
    char id[32] = {};
    uint32_t flags = 0;
    char magic[10] = {};
    // File position of stored offset 0: where the footer was found minus
    // footerOffset. Negative when the payload was moved towards the start.
    int64_t base = 0;

    PayloadFooter() = default;

    // The 32 id characters as a wide text.
    std::wstring GetId() const;
    // base + a stored offset.
    int64_t Position(uint32_t storedOffset) const { return base + storedOffset; }
};

// Reads exactly count bytes at a file position; false when the position lies
// outside the file or fewer bytes could be read.
using PayloadReadAt = std::function<bool(int64_t position, void* buffer, uint32_t count)>;

// Position of the magic within a search window, the candidate nearest the
// window's end first; -1 when the window holds none.
int FindFooterMagic(const uint8_t* window, size_t length);

// Decodes a 74-byte footer record found at position; base is computed from
// it. Returns 0, 2 when fewer than 74 bytes are given, 5 when the magic or
// the format version is wrong.
int ParsePayloadFooter(const uint8_t* bytes, size_t length, int64_t position, PayloadFooter& footer);

// Finds and decodes the footer of a file of fileSize bytes: windows of 1024
// bytes stepping 1014 bytes back from the end; the magic nearest the end
// wins. Returns 0, 2 (a read failed; also no magic anywhere, with the last
// error ERROR_NEGATIVE_SEEK of the seek before the file's start), 3 (no
// search buffer) or 5 (the record at the magic is not a valid footer).
int LocatePayloadFooter(int64_t fileSize, const PayloadReadAt& readAt, PayloadFooter& footer);
