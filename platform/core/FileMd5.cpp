/*
 * Hashes a file in blocks, optionally leaving out its last bytes, and compares such a digest with
 * an expected text. CheckFileMd5 relies on FileMd5 for the digits and only folds the case of the
 * expected side.
 */
#include "platform/core/FileMd5.h"

#include "platform/core/Holders.h"

#include <windows.h>
#include <memory>
#include <new>

namespace {
constexpr DWORD kReadSize = 65536;
}

bool FileMd5(const wchar_t* path, wchar_t* text, uint32_t tailBytes) {
    if (!text)
        return false;
    // Emptied before anything can fail, so every later false return leaves an empty text.
    text[0] = L'\0';
    if (!path)
        return false;

    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size) || static_cast<uint64_t>(size.QuadPart) <= tailBytes)
        return false;
    const uint64_t limit = static_cast<uint64_t>(size.QuadPart) - tailBytes;

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kReadSize]);
    if (!buffer)
        return false;

    Md5Digest digest;
    uint64_t hashed = 0;
    while (hashed < limit) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.get(), kReadSize, &read, nullptr))
            return false;
        if (read == 0)
            break;
        uint64_t take = read;
        // The last block may reach into the tail and is cut at the limit. With 100000 bytes and a
        // tail of 1000 the limit is 99000: the first read gives 65536, the second 34464, of which
        // 33464 are hashed.
        if (hashed + take > limit)
            take = limit - hashed;
        digest.Update(buffer.get(), static_cast<size_t>(take));
        hashed += take;
    }
    // A file that shrank while being read has no digest of the asked range.
    if (hashed != limit)
        return false;

    digest.Final();
    digest.GetText(text);
    return true;
}

bool CheckFileMd5(const wchar_t* expected, const wchar_t* path, uint32_t tailBytes) {
    if (!expected)
        return false;
    wchar_t actual[Md5Digest::kTextSize];
    if (!FileMd5(path, actual, tailBytes))
        return false;
    for (size_t i = 0; i < 2 * Md5Digest::kDigestSize; ++i) {
        wchar_t c = expected[i];
        // Stopping at the terminator keeps a short expected text from being read past its end.
        if (c == L'\0')
            return false;
        if (c >= L'A' && c <= L'F')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != actual[i])
            return false;
    }
    return true;
}
