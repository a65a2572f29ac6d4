/*
 * Builds the descriptor from its SDDL text. The system allocates it with LocalAlloc, so the
 * returned holder owns it and releases it with LocalFree.
 */
#include "stubs/setup/prerequisites/FullAccessDescriptor.h"

#include <sddl.h>

ScopedSecurityDescriptor MakeFullAccessDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;WD)(A;;GA;;;SY)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return ScopedSecurityDescriptor();
    }
    return ScopedSecurityDescriptor(descriptor);
}
