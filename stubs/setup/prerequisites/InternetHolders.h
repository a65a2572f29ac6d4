#pragma once
// Holders of WinINet handles. InternetHandle closes its handle;
// CallbackInternetHandle first removes the status callback (so that none
// arrives while or after it closes), then closes.
#include <windows.h>
#include <wininet.h>

#include "platform/core/ScopedGeneric.h"

struct InternetHandleTraits {
    using Handle = HINTERNET;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { InternetCloseHandle(h); }
};
using InternetHandle = ScopedGeneric<InternetHandleTraits>;

struct CallbackInternetHandleTraits {
    using Handle = HINTERNET;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) {
        InternetSetStatusCallbackW(h, nullptr);
        InternetCloseHandle(h);
    }
};
using CallbackInternetHandle = ScopedGeneric<CallbackInternetHandleTraits>;
