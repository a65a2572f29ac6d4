#pragma once
#include <windows.h>

// Process-wide WOW64 state, filled once by LoadWow64Functions.
struct Wow64State {
    BOOL(WINAPI* disable)(PVOID*) = nullptr;
    BOOL(WINAPI* revert)(PVOID) = nullptr;
    bool runningUnderWow64 = false;
};

// Fills the process-wide redirection state on its first call; later calls do nothing.
void LoadWow64Functions();
// The state after LoadWow64Functions.
const Wow64State& GetWow64State();
// True when this is a 32-bit process on 64-bit Windows.
bool IsRunningUnderWow64();

// Switches file-system redirection off for a scope; reverts in its destructor.
// Does nothing on systems without the redirection functions.
class Wow64RedirectionGuard {
public:
    Wow64RedirectionGuard() = default;
    ~Wow64RedirectionGuard() { Revert(); }
    Wow64RedirectionGuard(const Wow64RedirectionGuard&) = delete;
    Wow64RedirectionGuard& operator=(const Wow64RedirectionGuard&) = delete;

    void Disable();
    void Revert();
    bool IsDisabled() const { return disabled_; }

private:
    PVOID saved_ = nullptr;
    bool disabled_ = false;
};
