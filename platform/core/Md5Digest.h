#pragma once
// The MD5 message digest of RFC 1321, computed incrementally.
#include <cstddef>
#include <cstdint>

class Md5Digest {
public:
    static constexpr size_t kDigestSize = 16;
    static constexpr size_t kBlockSize = 64;
    // Characters of the text form, terminator included.
    static constexpr size_t kTextSize = 2 * kDigestSize + 1;

    Md5Digest();  // starts a digest (the initial state words of RFC 1321)

    // Hashes count more bytes; ignored once Final has run.
    void Update(const void* bytes, size_t count);
    // Appends the padding and the bit count and stores the digest; a second
    // call does nothing.
    void Final();
    bool IsFinished() const { return finished_; }

    // The 16 digest bytes; meaningful after Final.
    const uint8_t* GetDigest() const { return digest_; }
    // Writes the digest as 32 lower-case hexadecimal digits and a terminator
    // into text (kTextSize characters).
    void GetText(wchar_t* text) const;

    // The MD5 compression function over one 64-byte block.
    void Transform(const uint8_t* block);

private:
    uint32_t state_[4];
    uint64_t bitCount_ = 0;
    uint8_t buffer_[kBlockSize] = {};
    uint8_t digest_[kDigestSize] = {};
    bool finished_ = false;
};
