#pragma once
// One run of a program that shows dialogs (the built setup.exe or Wine's
// msiexec.exe), started without waiting: the test looks at and drives its
// windows while it runs, then reads its full exit code. A run still going when
// the object dies is ended with the processes it started.
#include "platform/core/Holders.h"
#include <windows.h>
#include <string>
#include <vector>

namespace nativedialogs {

class NativeDialogsRun {
public:
    NativeDialogsRun(const std::wstring& program, const std::wstring& args);
    ~NativeDialogsRun();
    NativeDialogsRun(const NativeDialogsRun&) = delete;
    NativeDialogsRun& operator=(const NativeDialogsRun&) = delete;

    bool Started() const { return static_cast<bool>(process_); }
    DWORD ProcessId() const { return processId_; }
    // True while the started process runs.
    bool Running() const;
    // Waits for the end of the started process; false at the time-out.
    bool WaitForExit(DWORD timeoutMs, DWORD& exitCode);

    // Waits until no control-event run of these dialogs is going on in the
    // started process (their publishing events are signalled; a dialog that
    // never published counts as idle). A dialog refuses activations while
    // one runs, so input sent before would be lost. False at the time-out.
    bool WaitUntilIdle(const std::vector<std::wstring>& dialogs, DWORD timeoutMs) const;

    // The started process and the live processes below it (snapshot).
    std::vector<DWORD> ProcessTree() const;
    // The first visible top-level window of the tree with this class (empty:
    // any) and title; null when there is none.
    HWND FindWindow(const std::wstring& className, const std::wstring& title) const;
    // The same, waiting up to timeoutMs.
    HWND WaitForWindow(const std::wstring& className, const std::wstring& title, DWORD timeoutMs) const;
    // Every visible top-level window of the tree.
    std::vector<HWND> VisibleWindows() const;
    // The windows of the tree as text, for failure messages.
    std::wstring Dump() const;

private:
    ScopedHandle process_;
    DWORD processId_ = 0;
    // Every process seen below the started one, also after it ended.
    mutable std::vector<DWORD> seen_;
};

}  // namespace nativedialogs
