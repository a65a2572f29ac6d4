#pragma once
// A thread that runs one SetupJob. The job and the arguments are borrowed and
// must outlive the thread; the destructor waits for a thread still running.
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/SetupJob.h"

class WorkerThread {
public:
    // timeout: how long Close waits (INFINITE: without limit).
    WorkerThread(SetupJob& job, IBootstrapperProgress* progress, void* context, DWORD timeout = INFINITE)
        : timeout_(timeout), job_(job), progress_(progress), context_(context) {}
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; false (GetLastError says why) when it cannot be made.
    bool Start();
    HANDLE GetHandle() const { return thread_.Get(); }
    // Waits for the thread with the time-out. True once it ended and its
    // handle is closed; false while it still runs after a finite time-out
    // (the thread is never terminated: the handle stays for a later Close).
    bool Close();
    // The job's result once the thread ended (STILL_ACTIVE while it runs).
    DWORD GetExitCode() const { return exitCode_; }

private:
    static DWORD WINAPI ThreadMain(void* self);

    ScopedHandle thread_;
    DWORD timeout_;
    SetupJob& job_;
    IBootstrapperProgress* progress_;
    void* context_;
    DWORD exitCode_ = STILL_ACTIVE;
};
