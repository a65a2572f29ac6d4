/*
 * Creates one shared TaskbarProgress on demand and destroys it on request, with g_lock guarding
 * the pointer but not the use of the object.
 */
#include "stubs/setup/eventsystem/TaskbarProgressInstance.h"

#include "stubs/setup/nativeui/TaskbarProgress.h"
#include <windows.h>
#include <memory>

namespace {

// Constant-initialised: usable before any constructor of this file ran.
SRWLOCK g_lock = SRWLOCK_INIT;
TaskbarProgress* g_instance = nullptr;

}  // namespace

TaskbarProgress& GetTaskbarProgress() {
    AcquireSRWLockExclusive(&g_lock);
    if (!g_instance) {
        // An SRW lock has no owner object here; without this release a throwing constructor would
        // leave it held.
        try {
            g_instance = new TaskbarProgress();
        } catch (...) {
            ReleaseSRWLockExclusive(&g_lock);
            throw;
        }
    }
    TaskbarProgress& instance = *g_instance;
    ReleaseSRWLockExclusive(&g_lock);
    return instance;
}

void ReleaseTaskbarProgress() {
    AcquireSRWLockExclusive(&g_lock);
    // Destroyed at the end of the function, so the destructor runs after the lock is released.
    std::unique_ptr<TaskbarProgress> instance(g_instance);
    g_instance = nullptr;
    ReleaseSRWLockExclusive(&g_lock);
}
