#pragma once
// Running work off the thread that owns windows while that thread keeps
// processing its messages.
#include "stubs/setup/bootstrapper/SetupJob.h"

#include <windows.h>

// Processes the calling thread's messages (posted, sent and input) until
// handle is signalled or the wait fails. Every message posted to the thread
// before the handle was seen signalled is dispatched before it returns. A
// WM_QUIT met on the way is posted again for the caller's own loop.
void PumpMessages(HANDLE handle);

// Runs job.Execute(nullptr, nullptr) on a new WorkerThread and pumps the
// calling thread's messages until it ends. When no thread can be made the job
// runs on the calling thread. Returns Execute's result.
int RunWithMessagePump(SetupJob& job);
