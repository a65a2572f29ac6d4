#pragma once
// Decrypts one WinZip AES member: keys from PBKDF2-HMAC-SHA1 (1000
// iterations) over the password and the member's salt, AES in counter mode
// with a little-endian counter starting at 1, and an HMAC-SHA1 over the
// ciphertext whose first 10 bytes end the member.
#include "stubs/setup/decoder/CngAlgorithms.h"
#include "stubs/setup/decoder/CngHolders.h"
#include <cstdint>
#include <string>
#include <vector>

class AesCtrDecryptor {
public:
    enum class Result { kOk, kWrongPassword, kFailed };

    // Salt bytes in front of a member of strength 1, 2 or 3 (AES-128/192/256).
    static uint32_t SaltLength(uint8_t strength) { return 4u * (strength + 1u); }

    // Derives the keys from password (UTF-8) and salt and compares the
    // 2-byte verifier. kFailed when the system's cryptography fails.
    Result Init(const CngAlgorithms& algorithms, const std::string& password, uint8_t strength, const uint8_t* salt,
                const uint8_t* verifier);
    // Authenticates length bytes of ciphertext and decrypts them in place.
    bool Decrypt(uint8_t* data, uint32_t length);
    // True when code (10 bytes) matches the authentication code of all the
    // ciphertext passed to Decrypt.
    bool CheckAuthCode(const uint8_t* code);

private:
    bool Refill(uint32_t wanted);

    ScopedCngKey key_;
    ScopedCngHash hmac_;
    uint64_t counter_ = 1;
    std::vector<uint8_t> counters_;
    std::vector<uint8_t> keystream_;
    uint32_t keystreamUsed_ = 0;
    uint32_t keystreamLength_ = 0;
};
