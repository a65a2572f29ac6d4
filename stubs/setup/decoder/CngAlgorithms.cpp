/*
 * Opens the AES and HMAC-SHA1 providers together and keeps both or neither. The AES handle waits
 * in a local holder, which closes it if a later step fails, so a failed Open leaves the members
 * unchanged and can be called again.
 */
#include "stubs/setup/decoder/CngAlgorithms.h"

bool CngAlgorithms::Open() {
    if (aes_ && hmacSha1_)
        return true;
    BCRYPT_ALG_HANDLE aes = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0)))
        return false;
    ScopedCngAlgorithm aesHolder(aes);
    if (!BCRYPT_SUCCESS(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE,
                                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                                          sizeof(BCRYPT_CHAIN_MODE_ECB), 0)))
        return false;
    BCRYPT_ALG_HANDLE hmac = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return false;
    aes_ = std::move(aesHolder);
    hmacSha1_.Reset(hmac);
    return true;
}
