/*
 * Copies a DLL from a database stream to a temporary file, verifies the copy and maps it. Load
 * runs the steps in a fixed order: make the file, read the stream into memory, write it, reopen it
 * read-only, compare and load. A failed step leaves path_ set, so the destructor still deletes the
 * file; Find returns null until a module is loaded.
 */
#include "stubs/setup/eventsystem/TempLibrary.h"

#include <msiquery.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

constexpr DWORD kChunk = 64 * 1024;

// Appends field 1 of the first row to bytes. A query without rows counts as failure, and after a
// failure bytes may hold a partial chunk, so the caller must discard it.
bool ReadStream(MSIHANDLE database, const wchar_t* query, std::vector<uint8_t>& bytes) {
    MSIHANDLE handle = 0;
    if (MsiDatabaseOpenViewW(database, query, &handle) != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle view(handle);
    if (MsiViewExecute(view.Get(), 0) != ERROR_SUCCESS)
        return false;
    handle = 0;
    if (MsiViewFetch(view.Get(), &handle) != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle record(handle);
    for (;;) {
        // Each round grows the buffer by a full chunk and trims it to what arrived. A stream of
        // 70000 bytes takes three reads: 65536, 4464 and 0, the last one ending the loop.
        const size_t at = bytes.size();
        bytes.resize(at + kChunk);
        DWORD count = kChunk;
        if (MsiRecordReadStream(record.Get(), 1, reinterpret_cast<char*>(bytes.data() + at), &count) !=
            ERROR_SUCCESS) {
            return false;
        }
        bytes.resize(at + count);
        if (count == 0)
            return true;
    }
}

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, kChunk));
        DWORD written = 0;
        // A write may take fewer bytes than asked; zero written counts as failure, or the loop
        // would never end.
        if (!WriteFile(file, bytes.data() + at, count, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

// Reads from the handle's current position, so it needs a freshly opened file. Comparing sizes
// first also catches extra bytes at the end, which the loop would not reach.
bool Matches(HANDLE file, const std::vector<uint8_t>& bytes) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) != bytes.size())
        return false;
    std::vector<uint8_t> chunk(kChunk);
    for (size_t at = 0; at < bytes.size();) {
        DWORD read = 0;
        const DWORD count = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, kChunk));
        if (!ReadFile(file, chunk.data(), count, &read, nullptr) || read == 0 ||
            std::memcmp(chunk.data(), bytes.data() + at, read) != 0) {
            return false;
        }
        at += read;
    }
    return true;
}

}  // namespace

TempLibrary::~TempLibrary() {
    if (dismissed_)
        return;
    // The library goes first, because Windows does not delete a file that is still mapped as an
    // image.
    if (module_)
        FreeLibrary(module_);
    if (!path_.empty())
        DeleteFileW(PathUtil::AddLongPathPrefix(path_, 260).c_str());
}

bool TempLibrary::Load(MSIHANDLE database, const wchar_t* query, const wchar_t* prefix) {
    // Once a path exists, a further call only repeats the outcome of the first and ignores its
    // arguments.
    if (!path_.empty())
        return module_ != nullptr;
    path_ = MakeTempFilePath(prefix);
    std::vector<uint8_t> bytes;
    // A path without a backslash is refused, since LoadLibraryExW would search its directories for
    // a bare name.
    if (path_.find(L'\\') == std::wstring::npos || !database || !ReadStream(database, query, bytes))
        return false;
    const std::wstring target = PathUtil::AddLongPathPrefix(path_, 260);
    {
        // TRUNCATE_EXISTING fails if the temporary file has gone, rather than creating another.
        ScopedHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file || !WriteAll(file.Get(), bytes))
            return false;
    }
    // The loader's own open must not meet a writer, so the write handle goes
    // first; what lies there is checked under a read-only hold that lasts
    // until the image is mapped. %TEMP% belongs to the user while this
    // process may be elevated.
    ScopedHandle hold(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!hold || !Matches(hold.Get(), bytes))
        return false;
    module_ = LoadLibraryExW(path_.c_str(), nullptr, 0);
    return module_ != nullptr;
}

FARPROC TempLibrary::Find(const char* name) const { return module_ ? GetProcAddress(module_, name) : nullptr; }
