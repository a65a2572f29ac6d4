#include "stubs/setup/nativeui/GdiplusSession.h"

#include "platform/core/ExceptionPresenter.h"

#include <gdiplus.h>
#include <cstdlib>
#include <mutex>

namespace {

// Plain data only: a static GDI+ object would be destroyed at an order the
// program does not control.
std::mutex g_lock;
ULONG_PTR g_token = 0;
bool g_asked = false;     // Instance ran once (started or failed)
bool g_shutDown = false;  // Shutdown ran: never start again

void ShutdownAtExit() {
    try {
        GdiplusSession::Shutdown();
    }
    TW_CATCH_AND_PRESENT(nullptr)
}

}  // namespace

ULONG_PTR GdiplusSession::Instance() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_asked && !g_shutDown) {
        g_asked = true;
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok)
            g_token = token;
        // atexit handlers run when the entry has returned, so after the UI
        // and the setup objects (locals of RunProgram) are destroyed.
        std::atexit(&ShutdownAtExit);
    }
    return g_token;
}

void GdiplusSession::Shutdown() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_shutDown = true;
    if (g_token) {
        Gdiplus::GdiplusShutdown(g_token);
        g_token = 0;
    }
}
