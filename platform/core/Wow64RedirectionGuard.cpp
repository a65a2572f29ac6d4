/*
 * Finds the WOW64 redirection functions in kernel32 by name and keeps them in one state that all
 * guards share. Disable and Revert load that state before using it. Each guard keeps the value
 * Disable got back, because Revert must hand it in again.
 */
#include "platform/core/Wow64RedirectionGuard.h"
#include "platform/core/Holders.h"

namespace {
LibraryHandle g_kernel32;
Wow64State g_state;
bool g_loaded = false;
}  // namespace

void LoadWow64Functions() {
    if (g_loaded)
        return;
    // Set before the lookups, so functions that were not found are not searched for again.
    g_loaded = true;
    g_kernel32.Reset(LoadLibraryW(L"kernel32.dll"));
    g_state.disable = g_kernel32.GetFunction<BOOL(WINAPI*)(PVOID*)>("Wow64DisableWow64FsRedirection");
    g_state.revert = g_kernel32.GetFunction<BOOL(WINAPI*)(PVOID)>("Wow64RevertWow64FsRedirection");
    auto isWow64 = g_kernel32.GetFunction<BOOL(WINAPI*)(HANDLE, PBOOL)>("IsWow64Process");
    BOOL wow = FALSE;
    g_state.runningUnderWow64 = isWow64 && isWow64(GetCurrentProcess(), &wow) && wow;
}

const Wow64State& GetWow64State() {
    LoadWow64Functions();
    return g_state;
}

bool IsRunningUnderWow64() { return GetWow64State().runningUnderWow64; }

void Wow64RedirectionGuard::Disable() {
    LoadWow64Functions();
    if (g_state.disable) {
        g_state.disable(&saved_);
        disabled_ = true;
    }
}

void Wow64RedirectionGuard::Revert() {
    // Makes the destructor's call harmless after an explicit Revert.
    if (!disabled_)
        return;
    LoadWow64Functions();
    if (g_state.revert) {
        g_state.revert(saved_);
        disabled_ = false;
    }
}
