#pragma once
// The decoder's diagnostics: one line per failure to the debugger output,
// since the library has no log of its own and reports through result codes.
#include <windows.h>
#include <string>

inline void DecoderLog(const std::wstring& text) {
    std::wstring line = L"decoder: " + text + L"\n";
    OutputDebugStringW(line.c_str());
}
