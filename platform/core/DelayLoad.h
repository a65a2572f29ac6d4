#pragma once
// Resolution of the program's delay-loaded system functions. The generated
// thunks call TwDelayResolve on the first call of a function: it takes the
// library (already loaded, or loaded from System32 only), looks the function
// up, patches the import pointer and returns the address. A library or
// function that cannot be found raises the structured exception 0xC06D007E
// (module) or 0xC06D007F (procedure), as delay loading does on Windows.
#include <windows.h>

struct DelayLoadEntry {
    void** slot;
    const char* dll;
    const char* name;
};

extern "C" void* __stdcall TwDelayResolve(DelayLoadEntry* entry);

// Forces the thunks' resolver to be linked into the executable.
void LinkDelayLoadResolver();
