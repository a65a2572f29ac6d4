#pragma once
// Finding and flashing the top-level window of a process.
#include <windows.h>

// The record that EnumProcessWindowProc fills.
struct ProcessWindowSearch {
    DWORD processId = 0;
    HWND window = nullptr;
};

// EnumWindows callback; lParam points to a ProcessWindowSearch. Stores the
// first visible top-level window of the record's process and stops there.
BOOL CALLBACK EnumProcessWindowProc(HWND window, LPARAM lParam);

// The first visible top-level window of the process, or null.
HWND FindProcessWindow(DWORD processId);

// Flashes the caption and taskbar button of window three times (until it comes
// to the foreground); falls back to one FlashWindow call where FlashWindowEx is
// missing. The functions are looked up on the first call, without a lock (UI
// thread only). Returns true when the system answered 1; both system calls
// answer whether the caption was active before the call, so false is no
// failure.
bool FlashWindowCompat(HWND window);
