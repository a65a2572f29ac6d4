/*
 * Searches the top-level windows for a visible one of a given process, and flashes a window
 * through functions looked up at run time. The search record travels through EnumWindows as the
 * callback's LPARAM, while the functions stay in one global next to their library handle.
 */
#include "platform/core/ProcessWindow.h"
#include "platform/core/Holders.h"

namespace {

using FlashWindowExFn = BOOL(WINAPI*)(PFLASHWINFO);
using FlashWindowFn = BOOL(WINAPI*)(HWND, BOOL);

// The user-interface library and its flashing functions, found on first use.
struct FlashFunctions {
    LibraryHandle user32;
    FlashWindowExFn flashEx = nullptr;
    FlashWindowFn flash = nullptr;
    bool loaded = false;
};

FlashFunctions g_flash;

}  // namespace

BOOL CALLBACK EnumProcessWindowProc(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<ProcessWindowSearch*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && IsWindowVisible(window))
        search->window = window;
    // Returning FALSE stops the enumeration before a later window can replace the match.
    // EnumWindows then returns FALSE as well, so FindProcessWindow reads the record and not that
    // result.
    return search->window == nullptr;
}

HWND FindProcessWindow(DWORD processId) {
    ProcessWindowSearch search;
    search.processId = processId;
    EnumWindows(EnumProcessWindowProc, reinterpret_cast<LPARAM>(&search));
    return search.window;
}

bool FlashWindowCompat(HWND window) {
    if (!g_flash.loaded) {
        // Set before the lookups, so that a failed one is remembered and not repeated on later
        // calls.
        g_flash.loaded = true;
        g_flash.user32.Reset(LoadLibraryW(L"user32.dll"));
        g_flash.flashEx = g_flash.user32.GetFunction<FlashWindowExFn>("FlashWindowEx");
        if (!g_flash.flashEx)
            g_flash.flash = g_flash.user32.GetFunction<FlashWindowFn>("FlashWindow");
    }
    if (g_flash.flashEx) {
        FLASHWINFO info = {};
        info.cbSize = sizeof(info);
        info.hwnd = window;
        info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
        info.uCount = 3;
        info.dwTimeout = 0;
        return g_flash.flashEx(&info) == 1;
    }
    if (g_flash.flash)
        return g_flash.flash(window, TRUE) == 1;
    return false;
}
