#pragma once
// Symbolic stack traces of a thread context, through dbghelp (loaded from the
// system folder on first use). One trace is written at a time in the process.
#include <windows.h>
#include <string>

// The heading that starts every trace; texts that contain it already carry one.
constexpr wchar_t kStackTraceMarker[] = L"\r\n*** Stack Trace (x86) ***\r\n\r\n";

class StackWalker {
public:
    // Appends the trace of context to text: the heading, one line per frame
    //   [0x004012a0]  Run() -> Dialog.cpp:296      (or "-----" without a symbol)
    // at most maxFrames of them, the MORE-FRAMES line after frame maxFrames,
    // and the module base line "[0x00400000]  MODULE_BASE_ADDRESS". Does
    // nothing when context is null or the symbol handler cannot be set up.
    // The context is copied; the caller's record is not changed.
    static void AppendTrace(std::wstring& text, const CONTEXT* context, int maxFrames);

    // The control registers of the calling function at the point of this
    // call, for a trace of "here". (RtlCaptureContext under Wine gives the
    // caller's caller instead.)
    static CONTEXT CallerContext();
};
