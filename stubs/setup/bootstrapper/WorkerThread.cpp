/*
 * Start leaves its two arguments in members, where ThreadMain picks them up, so they are stored
 * before the thread is made. The result is read from the thread's handle until Close copies it to
 * exitCode_ and releases the handle.
 */
#include "stubs/setup/bootstrapper/WorkerThread.h"

#include "platform/core/SetupLog.h"
#include "platform/core/ThreadStart.h"

WorkerThread::~WorkerThread() {
    if (thread_) {
        // The job lives on the caller's stack: it must not outlive this object.
        WaitForSingleObject(thread_.Get(), INFINITE);
        Close();
    }
}

int WorkerThread::Start(IBootstrapperProgress* progress, void* context, bool wait) {
    // A thread that has ended still counts until Close succeeds, so Close must come between two
    // starts.
    if (thread_)
        return ERROR_BUSY;
    progress_ = progress;
    context_ = context;
    exitCode_ = 0;
    thread_.Reset(StartThread(&WorkerThread::ThreadMain, this));
    if (!thread_) {
        const DWORD error = GetLastError();
        return error ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!wait)
        return 0;
    Wait();
    return ExitCode();
}

// A job must not return STILL_ACTIVE (259) as its result, because it would look as if it were
// still running.
bool WorkerThread::IsRunning() const { return ExitCode() == static_cast<int>(STILL_ACTIVE); }

void WorkerThread::Wait() {
    if (thread_)
        WaitForSingleObject(thread_.Get(), INFINITE);
}

int WorkerThread::ExitCode() const {
    if (!thread_)
        return exitCode_;
    DWORD code = 0;
    if (!GetExitCodeThread(thread_.Get(), &code))
        return static_cast<int>(GetLastError());
    return static_cast<int>(code);
}

bool WorkerThread::Close() {
    if (!thread_)
        return true;
    WaitForSingleObject(thread_.Get(), timeout_);
    if (IsRunning()) {
        LogIfOn(L"A setup job is still running after its time-out");
        return false;
    }
    // The code must be read before the handle is closed, since ExitCode asks the handle.
    exitCode_ = ExitCode();
    thread_.Close();
    return true;
}

DWORD WINAPI WorkerThread::ThreadMain(void* self) {
    // Nothing may leave a thread routine.
    try {
        WorkerThread& worker = *static_cast<WorkerThread*>(self);
        return static_cast<DWORD>(worker.job_.Execute(worker.progress_, worker.context_));
    } catch (...) {
        LogIfOn(L"A setup job ended with an exception");
        return ERROR_INTERNAL_ERROR;
    }
}
