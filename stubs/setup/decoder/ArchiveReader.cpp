#include "stubs/setup/decoder/ArchiveReader.h"

ArchiveReader::ArchiveReader(HANDLE file, uint64_t offset, uint64_t size, IByteFilter* filter)
    : file_(file), offset_(offset), size_(size), filter_(filter), filterLock_(std::make_shared<SRWLOCK>()) {
    InitializeSRWLock(filterLock_.get());
}

ArchiveReader::ArchiveReader(const ArchiveReader& shared)
    : file_(shared.file_), offset_(shared.offset_), size_(shared.size_), filter_(shared.filter_),
      filterLock_(shared.filterLock_) {
    // Wine serves a read at an explicit position on a synchronous handle
    // about ten times slower than a read at the file pointer (measured:
    // 200 MiB in 64 KiB reads, 1.2 s against 0.1 s), and a file pointer can
    // only be used on a handle that no other thread moves.
    own_.Reset(ReOpenFile(file_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
}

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
    if (!(own_ ? ReadOwn(offset_ + position, bytes, length) : ReadShared(offset_ + position, bytes, length)))
        return false;
    if (filter_ && length) {
        // The filter counts 32-bit positions; it only acts on the archive's
        // first bytes, so positions past 4 GiB are pinned at the top.
        AcquireSRWLockExclusive(filterLock_.get());
        filter_->SetPosition(position > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(position));
        filter_->Filter(bytes, length);
        ReleaseSRWLockExclusive(filterLock_.get());
    }
    return true;
}

bool ArchiveReader::ReadOwn(uint64_t at, uint8_t* bytes, uint32_t length) const {
    if (at != ownPosition_) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(at);
        if (!SetFilePointerEx(own_.Get(), to, nullptr, FILE_BEGIN))
            return false;
        ownPosition_ = at;
    }
    uint32_t done = 0;
    while (done < length) {
        DWORD got = 0;
        if (!ReadFile(own_.Get(), bytes + done, length - done, &got, nullptr)) {
            // Where the pointer stands after a failed read is not known.
            ownPosition_ = UINT64_MAX;
            return false;
        }
        ownPosition_ += got;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += got;
    }
    return true;
}

bool ArchiveReader::ReadShared(uint64_t at, uint8_t* bytes, uint32_t length) const {
    uint32_t done = 0;
    while (done < length) {
        // An explicit position per read instead of the shared file pointer:
        // the handle may serve other contexts on other threads.
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at + done);
        where.OffsetHigh = static_cast<DWORD>((at + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(file_, bytes + done, length - done, &got, &where))
            return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        done += got;
    }
    return true;
}
