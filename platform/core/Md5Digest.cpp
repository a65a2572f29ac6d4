/*
 * Computes an MD5 digest from input that may arrive in pieces of any length. Update passes whole
 * 64-byte blocks to Transform and keeps the remainder in buffer_; no separate fill count exists,
 * since bitCount_ modulo the block size gives it. Final sends the padding and the length through
 * Update as well, then copies the state to digest_, which GetText prints. Once finished_ is set,
 * Update and Final leave everything unchanged.
 */
#include "platform/core/Md5Digest.h"

#include <cstring>

namespace {

// n must lie between 1 and 31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Built from single bytes, so neither the machine's byte order nor the alignment of p matters: 78
// 56 34 12 gives 0x12345678.
inline uint32_t LoadLittleEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLittleEndian(uint32_t value, uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The four round functions; F and G in the forms with one operation fewer.
inline uint32_t F(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
// Selects bit by bit: where d has a 1 the result takes b, elsewhere c. F does the same with b
// choosing between c and d.
inline uint32_t G(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
inline uint32_t H(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t I(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }

// The round function is a template argument, so it is known at compile time and can be inlined.
// Only a is written; the callers permute the four variables instead of moving their values.
template <uint32_t (*Round)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t sine, int shift) {
    a = b + RotateLeft(a + Round(b, c, d) + word + sine, shift);
}

}  // namespace

Md5Digest::Md5Digest() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// Reads exactly 64 bytes and mixes them into state_. It touches neither bitCount_ nor buffer_, so
// a block passed here directly changes the state without being counted in the length that Final
// appends.
void Md5Digest::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLittleEndian(block + 4 * i);

    // The 64 steps written out: a switch per step costs more than the step.
    // Each adds floor(abs(sin(i + 1)) * 2^32) for step i and rotates by the
    // round's shift for its position in the group of four.
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Round 1: words in order.
    Step<F>(a, b, c, d, x[0], 0xd76aa478, 7);
    // The roles move on by one variable per step: d is now the one replaced, and it already
    // depends on the a just computed. The order of the steps therefore cannot change.
    Step<F>(d, a, b, c, x[1], 0xe8c7b756, 12);
    Step<F>(c, d, a, b, x[2], 0x242070db, 17);
    Step<F>(b, c, d, a, x[3], 0xc1bdceee, 22);
    Step<F>(a, b, c, d, x[4], 0xf57c0faf, 7);
    Step<F>(d, a, b, c, x[5], 0x4787c62a, 12);
    Step<F>(c, d, a, b, x[6], 0xa8304613, 17);
    Step<F>(b, c, d, a, x[7], 0xfd469501, 22);
    Step<F>(a, b, c, d, x[8], 0x698098d8, 7);
    Step<F>(d, a, b, c, x[9], 0x8b44f7af, 12);
    Step<F>(c, d, a, b, x[10], 0xffff5bb1, 17);
    Step<F>(b, c, d, a, x[11], 0x895cd7be, 22);
    Step<F>(a, b, c, d, x[12], 0x6b901122, 7);
    Step<F>(d, a, b, c, x[13], 0xfd987193, 12);
    Step<F>(c, d, a, b, x[14], 0xa679438e, 17);
    Step<F>(b, c, d, a, x[15], 0x49b40821, 22);

    // Round 2: words 1, 6, 11, ... (5i + 1 mod 16).
    Step<G>(a, b, c, d, x[1], 0xf61e2562, 5);
    Step<G>(d, a, b, c, x[6], 0xc040b340, 9);
    Step<G>(c, d, a, b, x[11], 0x265e5a51, 14);
    Step<G>(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    Step<G>(a, b, c, d, x[5], 0xd62f105d, 5);
    Step<G>(d, a, b, c, x[10], 0x02441453, 9);
    Step<G>(c, d, a, b, x[15], 0xd8a1e681, 14);
    Step<G>(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    Step<G>(a, b, c, d, x[9], 0x21e1cde6, 5);
    Step<G>(d, a, b, c, x[14], 0xc33707d6, 9);
    Step<G>(c, d, a, b, x[3], 0xf4d50d87, 14);
    Step<G>(b, c, d, a, x[8], 0x455a14ed, 20);
    Step<G>(a, b, c, d, x[13], 0xa9e3e905, 5);
    Step<G>(d, a, b, c, x[2], 0xfcefa3f8, 9);
    Step<G>(c, d, a, b, x[7], 0x676f02d9, 14);
    Step<G>(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Round 3: words 5, 8, 11, ... (3i + 5 mod 16).
    Step<H>(a, b, c, d, x[5], 0xfffa3942, 4);
    Step<H>(d, a, b, c, x[8], 0x8771f681, 11);
    Step<H>(c, d, a, b, x[11], 0x6d9d6122, 16);
    Step<H>(b, c, d, a, x[14], 0xfde5380c, 23);
    Step<H>(a, b, c, d, x[1], 0xa4beea44, 4);
    Step<H>(d, a, b, c, x[4], 0x4bdecfa9, 11);
    Step<H>(c, d, a, b, x[7], 0xf6bb4b60, 16);
    Step<H>(b, c, d, a, x[10], 0xbebfbc70, 23);
    Step<H>(a, b, c, d, x[13], 0x289b7ec6, 4);
    Step<H>(d, a, b, c, x[0], 0xeaa127fa, 11);
    Step<H>(c, d, a, b, x[3], 0xd4ef3085, 16);
    Step<H>(b, c, d, a, x[6], 0x04881d05, 23);
    Step<H>(a, b, c, d, x[9], 0xd9d4d039, 4);
    Step<H>(d, a, b, c, x[12], 0xe6db99e5, 11);
    Step<H>(c, d, a, b, x[15], 0x1fa27cf8, 16);
    Step<H>(b, c, d, a, x[2], 0xc4ac5665, 23);

    // Round 4: words 0, 7, 14, ... (7i mod 16).
    Step<I>(a, b, c, d, x[0], 0xf4292244, 6);
    Step<I>(d, a, b, c, x[7], 0x432aff97, 10);
    Step<I>(c, d, a, b, x[14], 0xab9423a7, 15);
    Step<I>(b, c, d, a, x[5], 0xfc93a039, 21);
    Step<I>(a, b, c, d, x[12], 0x655b59c3, 6);
    Step<I>(d, a, b, c, x[3], 0x8f0ccc92, 10);
    Step<I>(c, d, a, b, x[10], 0xffeff47d, 15);
    Step<I>(b, c, d, a, x[1], 0x85845dd1, 21);
    Step<I>(a, b, c, d, x[8], 0x6fa87e4f, 6);
    Step<I>(d, a, b, c, x[15], 0xfe2ce6e0, 10);
    Step<I>(c, d, a, b, x[6], 0xa3014314, 15);
    Step<I>(b, c, d, a, x[13], 0x4e0811a1, 21);
    Step<I>(a, b, c, d, x[4], 0xf7537e82, 6);
    Step<I>(d, a, b, c, x[11], 0xbd3af235, 10);
    Step<I>(c, d, a, b, x[2], 0x2ad7d2bb, 15);
    Step<I>(b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding the state from before the block chains the blocks together, and it keeps the steps
    // above from simply being run backwards.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5Digest::Update(const void* bytes, size_t count) {
    if (finished_ || count == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // Must be computed before bitCount_ grows. After 70 bytes bitCount_ is 560, and 560 / 8 % 64 =
    // 6 bytes are waiting in buffer_.
    size_t used = static_cast<size_t>((bitCount_ / 8) % kBlockSize);
    bitCount_ += static_cast<uint64_t>(count) * 8;

    if (used != 0) {
        size_t room = kBlockSize - used;
        // Strictly less: input that exactly fills the block is transformed at once. buffer_ thus
        // never holds a full block between calls, and used == 0 can only mean that it is empty.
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
    // Fewer than 64 bytes remain here, possibly none. They start at the front of buffer_, because
    // any earlier partial block has been transformed by now.
    std::memcpy(buffer_, input, count);
}

void Md5Digest::Final() {
    if (finished_)
        return;
    // The length is saved before padding, since Update adds the padding bytes to bitCount_ too.
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bitCount_ >> (8 * i));

    // A 0x80 byte, zeros up to 56 bytes into the block, then the bit count.
    static const uint8_t kPadding[kBlockSize] = {0x80};
    size_t used = static_cast<size_t>((bitCount_ / 8) % kBlockSize);
    // The 8 length bytes must end a block. With used = 3 the padding is 53 bytes (3 + 53 + 8 =
    // 64); with used = 60 it is 60 and runs into a second block (60 + 60 + 8 = 128). The largest
    // case, used = 56, needs 64 bytes, all that kPadding holds.
    size_t padding = used < 56 ? 56 - used : 120 - used;
    Update(kPadding, padding);
    Update(length, sizeof length);

    for (int i = 0; i < 4; ++i)
        StoreLittleEndian(state_[i], digest_ + 4 * i);
    // Set only now, because the two Update calls above would otherwise return without hashing
    // anything.
    finished_ = true;
}

// The high half of each byte comes first, so 0xA7 becomes "a7". Before Final has run, the digest
// bytes are still zero and the text is 32 zeros.
void Md5Digest::GetText(wchar_t* text) const {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    for (size_t i = 0; i < kDigestSize; ++i) {
        text[2 * i] = kDigits[digest_[i] >> 4];
        text[2 * i + 1] = kDigits[digest_[i] & 0x0F];
    }
    text[2 * kDigestSize] = L'\0';
}
