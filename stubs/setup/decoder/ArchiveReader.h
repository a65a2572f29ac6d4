#pragma once
// Reads the bytes of one archive that lies at an offset inside a file the
// caller opened, through the caller's byte filter when there is one. Positions
// count from the archive's first byte. Reads name their position explicitly,
// so several readers may share one handle. The handle is never closed here.
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include <windows.h>
#include <cstdint>

class ArchiveReader {
public:
    // size 0 means up to the end of the file (resolved by Open).
    ArchiveReader(HANDLE file, uint64_t offset, uint64_t size, IByteFilter* filter);

    // Checks the handle and resolves the archive size. False when the handle
    // is invalid, the file size cannot be read, or the archive lies past the
    // end of the file.
    bool Open();
    uint64_t Size() const { return size_; }

    // Reads exactly length bytes at position into buffer and filters them.
    // False (with the last error set) when the range leaves the archive or the
    // read fails or comes up short.
    bool ReadAt(uint64_t position, void* buffer, uint32_t length) const;

private:
    HANDLE file_;
    uint64_t offset_;
    uint64_t size_;
    IByteFilter* filter_;
};
