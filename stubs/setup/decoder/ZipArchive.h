#pragma once
// The member list of a ZIP archive, read from its end record and central
// directory. Zip64 archives and archives split over several disks are refused.
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include "stubs/setup/decoder/ArchiveReader.h"
#include "stubs/setup/decoder/ZipEntry.h"
#include <cstdint>
#include <vector>

class ZipArchive {
public:
    // Reads the central directory through reader. kAccepted, or kReadFailed,
    // kNotAnArchive or kUnsupported; the member list is empty on failure.
    DecoderInitResult Open(const ArchiveReader& reader);

    const std::vector<ZipEntry>& Entries() const { return entries_; }
    // Sum of the decoded sizes of every file member (folders count 0).
    uint64_t TotalFilesSize() const { return totalFilesSize_; }

private:
    DecoderInitResult ReadEntries(const ArchiveReader& reader, uint64_t centralStart, uint32_t centralSize,
                                  uint32_t count, uint64_t shift);

    std::vector<ZipEntry> entries_;
    uint64_t totalFilesSize_ = 0;
};
