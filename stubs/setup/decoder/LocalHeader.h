#pragma once
// The local header in front of a member's data: where the data starts, and
// whether the header agrees with the member's central directory record.
#include "stubs/setup/decoder/ArchiveReader.h"
#include "stubs/setup/decoder/ZipEntry.h"
#include <cstdint>

struct LocalHeader {
    enum class ReadResult { kOk, kReadFailed, kDamaged };

    // Reads the header of entry. kDamaged when the signature is wrong, the
    // header disagrees with the record on method or encryption, or the data
    // does not fit in the archive.
    static ReadResult Read(const ArchiveReader& reader, const ZipEntry& entry, LocalHeader& header);

    // Archive position of the member's first data byte.
    uint64_t dataOffset = 0;
};
