#pragma once
// The system calls through which the user messages reach the screen, the
// debugger output and the disk-space query. They start as the real calls;
// tests swap them with ScopedUserMessageSeams so no box is ever shown.
#include <windows.h>

struct UserMessageSeams {
    int(WINAPI* messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    HWND(WINAPI* getActiveWindow)();
    HWND(WINAPI* getForegroundWindow)();
    BOOL(WINAPI* setForegroundWindow)(HWND window);
    void(WINAPI* outputDebugString)(LPCWSTR text);
    BOOL(WINAPI* getDiskFreeSpaceEx)(LPCWSTR path, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                                     PULARGE_INTEGER totalFree);
};

// The process-wide table.
UserMessageSeams& GetUserMessageSeams();
// The real calls.
UserMessageSeams RealUserMessageSeams();

// Installs a table for the scope and restores the previous one after it.
class ScopedUserMessageSeams {
public:
    explicit ScopedUserMessageSeams(const UserMessageSeams& seams) : saved_(GetUserMessageSeams()) {
        GetUserMessageSeams() = seams;
    }
    ~ScopedUserMessageSeams() { GetUserMessageSeams() = saved_; }
    ScopedUserMessageSeams(const ScopedUserMessageSeams&) = delete;
    ScopedUserMessageSeams& operator=(const ScopedUserMessageSeams&) = delete;

private:
    UserMessageSeams saved_;
};
