/*
 * Tells ScopedGeneric, for each kind of handle, which value means empty and which call gives the
 * handle back. Provider, key and hash each need their own release function, so a new kind of
 * handle needs its own traits and alias.
 */
#pragma once
// Holders for the handles of the system's cryptography API (bcrypt.dll).
#include "platform/core/ScopedGeneric.h"
#include <windows.h>
#include <bcrypt.h>

struct CngAlgorithmTraits {
    using Handle = BCRYPT_ALG_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct CngKeyTraits {
    using Handle = BCRYPT_KEY_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { BCryptDestroyKey(h); }
};
struct CngHashTraits {
    using Handle = BCRYPT_HASH_HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { BCryptDestroyHash(h); }
};

using ScopedCngAlgorithm = ScopedGeneric<CngAlgorithmTraits>;
using ScopedCngKey = ScopedGeneric<CngKeyTraits>;
using ScopedCngHash = ScopedGeneric<CngHashTraits>;
