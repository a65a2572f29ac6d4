/*
 * Turns a password and salt into an AES key and a HMAC key, then authenticates and decrypts a
 * member piece by piece. Init must succeed first; Decrypt then takes the ciphertext in order,
 * since the counter, the unused keystream and the running hash carry over from call to call.
 * CheckAuthCode comes last and ends the hash.
 */
#include "stubs/setup/decoder/AesCtrDecryptor.h"
#include "stubs/setup/decoder/ZipFormat.h"
#include <algorithm>

namespace {
constexpr ULONG kIterations = 1000;
constexpr uint32_t kBlock = 16;
constexpr uint32_t kMaxKeystream = 64 * 1024;
constexpr ULONG kSha1Length = 20;
}  // namespace

AesCtrDecryptor::Result AesCtrDecryptor::Init(const CngAlgorithms& algorithms, const std::string& password,
                                              uint8_t strength, const uint8_t* salt, const uint8_t* verifier) {
    const uint32_t keyLength = 8u * (strength + 1u);
    // The derived bytes hold the AES key, the HMAC key and the verifier in that order. For
    // strength 3 keyLength is 32, so the AES key is at 0, the HMAC key at 32 and the verifier at
    // 64, 66 bytes in all.
    std::vector<uint8_t> derived(2 * keyLength + zip::kAesVerifierSize);
    auto* secret = reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
    if (!BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(algorithms.HmacSha1(), secret, static_cast<ULONG>(password.size()),
                                              const_cast<PUCHAR>(salt), SaltLength(strength), kIterations,
                                              derived.data(), static_cast<ULONG>(derived.size()), 0)))
        return Result::kFailed;
    // Two bytes let about one wrong password in 65536 through, so kOk does not prove the password;
    // CheckAuthCode does that at the end.
    if (derived[2 * keyLength] != verifier[0] || derived[2 * keyLength + 1] != verifier[1]) {
        SecureZeroMemory(derived.data(), derived.size());
        return Result::kWrongPassword;
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    BCRYPT_HASH_HANDLE hmac = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithms.Aes(), &key, nullptr, 0, derived.data(), keyLength, 0));
    key_.Reset(key);
    ok = ok && BCRYPT_SUCCESS(BCryptCreateHash(algorithms.HmacSha1(), &hmac, nullptr, 0, derived.data() + keyLength,
                                               keyLength, 0));
    hmac_.Reset(hmac);
    SecureZeroMemory(derived.data(), derived.size());
    if (!ok)
        return Result::kFailed;
    counter_ = 1;
    // Equal marks mean no keystream is left, which makes the first Decrypt call Refill.
    keystreamUsed_ = keystreamLength_ = 0;
    counters_.assign(kMaxKeystream, 0);
    keystream_.assign(kMaxKeystream, 0);
    return Result::kOk;
}

// Rounds wanted up to whole blocks, at most 4096 of them. For 20 bytes it makes 2 blocks, and the
// 12 bytes left over serve the next Decrypt.
bool AesCtrDecryptor::Refill(uint32_t wanted) {
    // One system call for many blocks: the counter blocks are laid out side
    // by side and encrypted in ECB mode in one go.
    uint32_t blocks = std::min<uint32_t>((wanted + kBlock - 1) / kBlock, kMaxKeystream / kBlock);
    for (uint32_t i = 0; i < blocks; ++i) {
        uint8_t* block = &counters_[i * kBlock];
        uint64_t value = counter_++;
        for (int b = 0; b < 8; ++b)
            block[b] = static_cast<uint8_t>(value >> (8 * b));
        std::fill(block + 8, block + kBlock, 0);
    }
    ULONG produced = 0;
    ULONG length = blocks * kBlock;
    if (!BCRYPT_SUCCESS(BCryptEncrypt(key_.Get(), counters_.data(), length, nullptr, nullptr, 0, keystream_.data(),
                                      length, &produced, 0)) ||
        produced != length)
        return false;
    keystreamUsed_ = 0;
    keystreamLength_ = length;
    return true;
}

bool AesCtrDecryptor::Decrypt(uint8_t* data, uint32_t length) {
    if (!key_ || !hmac_)
        return false;
    // The hash covers the ciphertext, so it has to run before the loop overwrites data in place.
    if (length && !BCRYPT_SUCCESS(BCryptHashData(hmac_.Get(), data, length, 0)))
        return false;
    while (length) {
        if (keystreamUsed_ == keystreamLength_ && !Refill(length))
            return false;
        uint32_t n = std::min(length, keystreamLength_ - keystreamUsed_);
        const uint8_t* stream = &keystream_[keystreamUsed_];
        for (uint32_t i = 0; i < n; ++i)
            data[i] ^= stream[i];
        keystreamUsed_ += n;
        data += n;
        length -= n;
    }
    return true;
}

bool AesCtrDecryptor::CheckAuthCode(const uint8_t* code) {
    uint8_t mac[kSha1Length];
    if (!hmac_ || !BCRYPT_SUCCESS(BCryptFinishHash(hmac_.Get(), mac, kSha1Length, 0)))
        return false;
    // With the hash closed, later calls to Decrypt and CheckAuthCode return false until Init runs
    // again.
    hmac_.Close();
    uint8_t difference = 0;
    // Gathers the differences of all compared bytes without an early exit, so the time taken does
    // not tell where a mismatch lies.
    for (size_t i = 0; i < zip::kAesAuthCodeSize; ++i)
        difference |= static_cast<uint8_t>(mac[i] ^ code[i]);
    return difference == 0;
}
