#pragma once
// Reads the bytes of one archive that lies at an offset inside a file the
// caller opened, through the caller's byte filter when there is one. Positions
// count from the archive's first byte. Reads name their position explicitly,
// so several readers may share one handle. The caller's handle is never
// closed here.
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/ExtractionInterfaces.h"
#include <windows.h>
#include <cstdint>
#include <memory>

class ArchiveReader {
public:
    // size 0 means up to the end of the file (resolved by Open).
    ArchiveReader(HANDLE file, uint64_t offset, uint64_t size, IByteFilter* filter);
    // A reader of the same archive for one more thread. It reads through a
    // handle of its own when the system grants one (the caller's handle is
    // then free for other contexts), else through the caller's. The filter,
    // which keeps a position, is used by one reader of the family at a time.
    explicit ArchiveReader(const ArchiveReader& shared);
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Checks the handle and resolves the archive size. False when the handle
    // is invalid, the file size cannot be read, or the archive lies past the
    // end of the file.
    bool Open();
    uint64_t Size() const { return size_; }

    // Reads exactly length bytes at position into buffer and filters them.
    // False (with the last error set) when the range leaves the archive or the
    // read fails or comes up short. A reader serves one thread at a time.
    bool ReadAt(uint64_t position, void* buffer, uint32_t length) const;

private:
    bool ReadOwn(uint64_t at, uint8_t* bytes, uint32_t length) const;
    bool ReadShared(uint64_t at, uint8_t* bytes, uint32_t length) const;

    HANDLE file_;
    uint64_t offset_;
    uint64_t size_;
    IByteFilter* filter_;
    std::shared_ptr<SRWLOCK> filterLock_;
    ScopedHandle own_;
    // File position of the own handle.
    mutable uint64_t ownPosition_ = 0;
};
