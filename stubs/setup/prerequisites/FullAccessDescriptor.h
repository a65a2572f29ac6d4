#pragma once
// The security descriptor of a partial file made with "grant everyone": a
// protected access list of exactly two entries, full access (generic all,
// not inherited) for Everyone (S-1-1-0) and for SYSTEM (S-1-5-18).
#include <windows.h>

#include "platform/core/ScopedGeneric.h"

struct LocalMemoryTraits {
    using Handle = PSECURITY_DESCRIPTOR;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { LocalFree(h); }
};
using ScopedSecurityDescriptor = ScopedGeneric<LocalMemoryTraits>;

// Null (last error set) when the system cannot build it.
ScopedSecurityDescriptor MakeFullAccessDescriptor();
