#pragma once
// The process's GDI+ session: started once by the first Instance call and
// shut down once, at process exit, after the program entry has destroyed the
// UI objects. No GDI+ object of the program is static: every image is held by
// an object that ends before RunProgram returns, so none is freed after
// Shutdown (one freed later crashes in GDI+).
#include <windows.h>

class GdiplusSession {
public:
    // The GDI+ token, or 0 (null) when GDI+ could not start or has been shut
    // down. The first call starts GDI+ (version 1, default input; a failure is
    // not reported and not retried) and registers Shutdown to run at process
    // exit. Safe against concurrent first calls.
    static ULONG_PTR Instance();
    // Shuts GDI+ down when it runs; later Instance calls answer 0. Every GDI+
    // object must be gone and no other thread may be drawing. Idempotent.
    static void Shutdown();

    GdiplusSession() = delete;
};
