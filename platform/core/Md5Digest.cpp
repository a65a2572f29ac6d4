#include "platform/core/Md5Digest.h"

#include <cstring>

namespace {

// Per-step shift amounts of the four rounds.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The sine table: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLittleEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLittleEndian(uint32_t value, uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

Md5Digest::Md5Digest() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5Digest::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = i; break;
        case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        uint32_t rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5Digest::Update(const void* bytes, size_t count) {
    if (finished_ || count == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    size_t used = static_cast<size_t>((bitCount_ / 8) % kBlockSize);
    bitCount_ += static_cast<uint64_t>(count) * 8;

    if (used != 0) {
        size_t room = kBlockSize - used;
        if (count < room) {
            std::memcpy(buffer_ + used, input, count);
            return;
        }
        std::memcpy(buffer_ + used, input, room);
        Transform(buffer_);
        input += room;
        count -= room;
    }
    for (; count >= kBlockSize; input += kBlockSize, count -= kBlockSize)
        Transform(input);
    std::memcpy(buffer_, input, count);
}

void Md5Digest::Final() {
    if (finished_)
        return;
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));

    // A 0x80 byte, zeros up to 56 bytes into the block, then the bit count.
    static const uint8_t kPadding[kBlockSize] = {0x80};
    size_t used = static_cast<size_t>((bitCount_ / 8) % kBlockSize);
    size_t padding = used < 56 ? 56 - used : 120 - used;
    Update(kPadding, padding);
    Update(length, sizeof length);

    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(state_[i], digest_ + 4 * i);
    finished_ = true;
}

void Md5Digest::GetText(wchar_t* text) const {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    for (size_t i = 0; i < kDigestSize; ++i) {
        text[2 * i] = kDigits[digest_[i] >> 4];
        text[2 * i + 1] = kDigits[digest_[i] & 0x0F];
    }
    text[2 * kDigestSize] = L'\0';
}
