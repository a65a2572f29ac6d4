#include "stubs/setup/bootstrapper/WorkerThread.h"

#include "platform/core/SetupLog.h"
#include "platform/core/ThreadStart.h"

WorkerThread::~WorkerThread() {
    if (thread_) {
        // The job lives on the caller's stack: it must not outlive this object.
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Close();
    }
}

bool WorkerThread::Start() {
    if (thread_) return false;
    thread_.Reset(StartThread(&WorkerThread::ThreadMain, this));
    return thread_.IsValid();
}

bool WorkerThread::Close() {
    if (!thread_) return true;
    const DWORD waited = WaitForSingleObject(thread_.Get(), timeout_);
    DWORD code = STILL_ACTIVE;
    if (!GetExitCodeThread(thread_.Get(), &code)) code = 0;
    if (waited == WAIT_TIMEOUT && code == STILL_ACTIVE) {
        // Terminating would leave the heap and loader locks of the thread
        // held; the thread is left to finish instead.
        LogIfOn(L"A setup job is still running after its time-out");
        return false;
    }
    exitCode_ = code;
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
