#include "stubs/setup/decoder/ArchiveReader.h"

ArchiveReader::ArchiveReader(HANDLE file, uint64_t offset, uint64_t size, IByteFilter* filter)
    : file_(file), offset_(offset), size_(size), filter_(filter) {}

bool ArchiveReader::Open() {
    if (file_ == nullptr || file_ == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file_, &fileSize))
        return false;
    uint64_t total = static_cast<uint64_t>(fileSize.QuadPart);
    if (offset_ > total || size_ > total - offset_) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    if (size_ == 0)
        size_ = total - offset_;
    return true;
}

bool ArchiveReader::ReadAt(uint64_t position, void* buffer, uint32_t length) const {
    if (position > size_ || length > size_ - position) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        // An explicit position per read instead of a shared file pointer: the
        // handle may serve other contexts on other threads.
        uint64_t at = offset_ + position + done;
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(file_, bytes + done, length - done, &got, &where))
            return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += got;
    }
    if (filter_ && length) {
        // The filter counts 32-bit positions; it only acts on the archive's
        // first bytes, so positions past 4 GiB are pinned at the top.
        filter_->SetPosition(position > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(position));
        filter_->Filter(bytes, length);
    }
    return true;
}
