#pragma once
// Owner of one installer handle (database, view, record, session, summary).
#include "platform/core/ScopedGeneric.h"
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

struct MsiHandleTraits {
    using Handle = MSIHANDLE;
    static Handle Invalid() { return 0; }
    static void Release(Handle h) { MsiCloseHandle(h); }
};

using ScopedMsiHandle = ScopedGeneric<MsiHandleTraits>;
