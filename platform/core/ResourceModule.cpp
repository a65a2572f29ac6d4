/*
 * Holds one atomic module handle for the whole process, where null stands for the executable.
 */
#include "platform/core/ResourceModule.h"
#include <atomic>

namespace {
std::atomic<HMODULE> g_resourceModule{nullptr};
}

HMODULE GetResourceModule() {
    HMODULE m = g_resourceModule.load();
    return m ? m : GetModuleHandleW(nullptr);
}

void SetResourceModule(HMODULE module) { g_resourceModule.store(module); }
