#pragma once
// A thread that runs one SetupJob with two arguments. The job and the
// arguments are borrowed and must outlive the thread; the thread is never
// terminated, so the destructor waits for one still running.
#include "platform/core/Holders.h"
#include "stubs/setup/bootstrapper/SetupJob.h"

class WorkerThread {
public:
    // timeout: how long Close waits (INFINITE: without limit).
    explicit WorkerThread(SetupJob& job, DWORD timeout = INFINITE) : timeout_(timeout), job_(job) {}
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Stores the arguments and starts the thread, whose routine returns
    // job.Execute(progress, context). The system error when the thread cannot
    // be made (or one runs already: ERROR_BUSY); 0 when not waiting; else
    // waits and returns the exit code.
    int Start(IBootstrapperProgress* progress, void* context, bool wait);
    // The thread exists and has not ended.
    bool IsRunning() const;
    // Waits without limit while the thread runs.
    void Wait();
    // 0 without a thread; STILL_ACTIVE while it runs; the job's result once it
    // ended; the system error when the code cannot be read.
    int ExitCode() const;
    // Waits with the time-out. True once the thread ended (its handle is then
    // closed and ExitCode keeps the result); false while it still runs after
    // a finite time-out: it is left to finish (terminating it would leave its
    // locks held and read as success), the handle stays for a later Close.
    bool Close();
    HANDLE GetHandle() const { return thread_.Get(); }

private:
    static DWORD WINAPI ThreadMain(void* self);

    ScopedHandle thread_;
    DWORD timeout_;
    SetupJob& job_;
    IBootstrapperProgress* progress_ = nullptr;
    void* context_ = nullptr;
    int exitCode_ = 0;
};
