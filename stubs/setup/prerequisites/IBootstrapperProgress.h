#pragma once
// Task-level progress of a setup step (downloads, prerequisite setups, the
// update check): a range of tasks, each with its own total, cancellation,
// errors and action texts. A concrete base whose operations do nothing;
// implementers override what they need. Callers take a null pointer as "no
// progress wanted" and check it before each call. The slot order is fixed.
#include <windows.h>

// OnError with this code asks for server credentials; context is then the
// CredentialsProvider, and ERROR_RETRY (1237) means that the user supplied
// them and the request is to be sent again.
constexpr int kErrorCredentialsNeeded = static_cast<int>(0xE0000012u);

class IBootstrapperProgress {
public:
    virtual ~IBootstrapperProgress() = default;

    // The step will run count tasks; callers pass 0 as reserved.
    virtual void SetRange(int count, int reserved) {}
    virtual void Reserved3(int, int) {}
    // A task starts; total is its size in Step units (0 when unknown), name
    // the target file or null. Callers pass 1 as flag.
    virtual void Begin(int flag, int total, const wchar_t* name) {}
    virtual void Reserved5(int, int) {}
    // A task, or with (0, 0) the whole step, ended.
    virtual void End(int ok, int reserved) {}
    // units more of the current task are done.
    virtual void Step(int units) {}
    // True once the viewer asked to stop.
    virtual bool IsCancelled() { return false; }
    virtual bool IsPaused() { return false; }
    // An error about subject (a file or prerequisite name, or null). The
    // answer matters for the credentials code (1237: retry) and the WinINet
    // certificate codes (0: resolved); the default answers code itself.
    virtual int OnError(const wchar_t* subject, int code, void* context) { return code; }
    // Shows text as the current action; callers pass 9 and 0.
    virtual void SetActionText(const wchar_t* text, int kind, int reserved) {}
};
