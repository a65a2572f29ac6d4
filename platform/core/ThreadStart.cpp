/*
 * Hands a routine and its argument to a new thread in a heap record, and installs exception
 * handling there before the routine runs.
 */
#include "platform/core/ThreadStart.h"
#include "platform/core/ExceptionHandling.h"
#include <memory>

DWORD WINAPI ThreadStartRoutine(void* params) {
    ThreadRoutine routine;
    void* argument;
    {
        std::unique_ptr<ThreadStartParams> start(static_cast<ThreadStartParams*>(params));
        routine = start->routine;
        argument = start->argument;
    }
    InstallSehTranslator();
    InstallTopLevelExceptionFilterOnce();
    return routine(argument);
}

HANDLE StartThread(ThreadRoutine routine, void* argument) {
    auto params = std::make_unique<ThreadStartParams>(ThreadStartParams{routine, argument});
    HANDLE thread = CreateThread(nullptr, 0, &ThreadStartRoutine, params.get(), 0, nullptr);
    if (!thread)
        return nullptr;
    // The new thread owns the record from here and may already have deleted it. When creation
    // fails, params still frees it.
    params.release();
    return thread;
}
