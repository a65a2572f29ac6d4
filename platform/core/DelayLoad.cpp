#include "platform/core/DelayLoad.h"
#include "platform/core/SystemLibrary.h"
#include <atomic>

namespace {

const DWORD kModuleNotFound = 0xC06D007E;
const DWORD kProcNotFound = 0xC06D007F;
const DWORD kLoadLibrarySearchSystem32 = 0x00000800;

HMODULE TakeLibrary(const char* dll) {
    // A library that is loaded already (the entry preloads them from System32,
    // and the common controls come from the side-by-side store) is used as is.
    if (HMODULE loaded = GetModuleHandleA(dll))
        return loaded;
    if (HMODULE m = LoadLibraryExA(dll, nullptr, kLoadLibrarySearchSystem32))
        return m;
    // Systems without the search flags: the System32 copy by full path.
    wchar_t wide[64];
    if (MultiByteToWideChar(CP_ACP, 0, dll, -1, wide, 64) == 0)
        return nullptr;
    return LoadSystemLibrary(wide);
}

}  // namespace

extern "C" void* __stdcall TwDelayResolve(DelayLoadEntry* entry) {
    DWORD savedError = GetLastError();
    HMODULE module = TakeLibrary(entry->dll);
    if (!module) {
        ULONG_PTR info = reinterpret_cast<ULONG_PTR>(entry->dll);
        RaiseException(kModuleNotFound, 0, 1, &info);
        return nullptr;
    }
    FARPROC proc = GetProcAddress(module, entry->name);
    if (!proc) {
        ULONG_PTR info = reinterpret_cast<ULONG_PTR>(entry->name);
        RaiseException(kProcNotFound, 0, 1, &info);
        return nullptr;
    }
    void* address = reinterpret_cast<void*>(proc);
    reinterpret_cast<std::atomic<void*>*>(entry->slot)->store(address);
    SetLastError(savedError);
    return address;
}

void LinkDelayLoadResolver() {}
