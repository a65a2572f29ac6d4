#pragma once
// The two algorithm providers that WinZip AES needs: AES in ECB mode (the
// counter mode is built on it) and HMAC-SHA1 (key derivation and the
// authentication code). Opened once per context: opening a provider costs
// far more than using it.
#include "stubs/setup/decoder/CngHolders.h"

class CngAlgorithms {
public:
    // Opens both providers on first use. False when the system lacks either.
    bool Open();
    BCRYPT_ALG_HANDLE Aes() const { return aes_.Get(); }
    BCRYPT_ALG_HANDLE HmacSha1() const { return hmacSha1_.Get(); }

private:
    ScopedCngAlgorithm aes_;
    ScopedCngAlgorithm hmacSha1_;
};
