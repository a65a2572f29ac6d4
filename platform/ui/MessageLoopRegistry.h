#pragma once
// The process-wide registry of message loops: one loop per thread, found by
// thread id, under a lock (any thread may look up another's loop; only the
// thread itself adds and removes its own).
#include "platform/ui/MessageLoop.h"

#include <windows.h>

class MessageLoopRegistry {
public:
    // Registers loop for the calling thread. False for null or when the
    // thread has a loop already.
    static bool AddMessageLoop(MessageLoop* loop);
    // Removes the calling thread's loop; false when it has none.
    static bool RemoveMessageLoop();
    // The calling thread's loop, or null.
    static MessageLoop* GetMessageLoop();
    // The loop of thread threadId, or null. It is used on that thread only.
    static MessageLoop* GetMessageLoop(DWORD threadId);
};
