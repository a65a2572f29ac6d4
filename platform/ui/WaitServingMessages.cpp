#include "platform/ui/WaitServingMessages.h"

DWORD WaitServingMessages(const HANDLE* handles, DWORD count, DWORD timeout) {
    if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeout != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            remaining = elapsed >= timeout ? 0 : timeout - elapsed;
        }
        // MWMO_INPUTAVAILABLE: a sent message already waiting wakes the wait too.
        const DWORD waited = MsgWaitForMultipleObjectsEx(count, handles, remaining, QS_SENDMESSAGE,
                                                         MWMO_INPUTAVAILABLE);
        if (waited != WAIT_OBJECT_0 + count)
            return waited;
        // Handles every pending sent message; removes nothing from the queue.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
