#pragma once
// Structured exceptions as C++ exceptions, and the last line of defence.
//
// InstallSehTranslator makes structured exceptions of the calling thread that
// arise inside this executable's own image (faults of its code, and
// RaiseException calls made by it) throw SehException from the faulting place,
// so that ordinary handlers for Exception catch them. Exceptions in system
// DLLs, debugger notifications, stack overflows and C++ exceptions are left to
// the system.
#include "platform/core/Exception.h"
#include <windows.h>
#include <string>

// Builds the SehException of a structured exception and throws it: message
// "[<sub-kind>] <NAME> (0x<code>) at address [0x<address>]\r\n" and the stack
// trace of the context (at most 200 frames); the place is the faulting frame's
// file and line when known (GetSehSourceLocation). A null pointers argument
// gives "Unidentified SEH Exception !". Never returns.
[[noreturn]] void TranslateSehException(unsigned int code, EXCEPTION_POINTERS* pointers);

// The unhandled-exception filter: reports "[EXCEPTION_UNHANDLED] ..." with the
// trace through ExceptionPresenter::ReportException and returns 1, so the
// process ends with the exception code.
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* pointers);

struct SehSourceLocation {
    std::wstring file;
    int32_t line;
};
// The bare file name and line of the context's first frame; this source file
// and line 92 when the frame has no line information.
SehSourceLocation GetSehSourceLocation(const CONTEXT* context);

// Turns on the translator for the calling thread (idempotent).
void InstallSehTranslator();
// True when the calling thread has the translator.
bool IsSehTranslatorInstalled();

// Installs TopLevelExceptionFilter, and a terminate handler that reports a C++
// exception nobody caught the same way and ends the process with its code,
// unless a plain process-wide flag says this was done already.
void InstallTopLevelExceptionFilterOnce();

// The name of a structured-exception code ("ACCESS_VIOLATION" ...), or null.
const char* SehCodeName(DWORD code);
