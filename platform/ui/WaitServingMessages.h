#pragma once
// A wait for a thread that owns windows: while it waits, messages that other
// threads send to its windows (SendMessage) are handled, so they are never
// blocked by it. Posted and input messages stay in the queue for the
// thread's own loop. (A Sleep poll instead blocks other threads' SendMessage
// until it ends.)
#include <windows.h>

// Waits until one of count handles (count may be 0, handles then null) is
// signalled or timeout milliseconds (INFINITE allowed) have passed. Answers
// WAIT_OBJECT_0 + i for handle i, WAIT_ABANDONED_0 + i for an abandoned
// mutex, WAIT_TIMEOUT, or WAIT_FAILED (the last error tells why; also for
// more than MAXIMUM_WAIT_OBJECTS - 1 handles).
DWORD WaitServingMessages(const HANDLE* handles, DWORD count, DWORD timeout);
