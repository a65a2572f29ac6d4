#pragma once
// Texts for users from string resources, and texts about system failures from
// the system's message tables. None of these throws except for lack of memory.
#include "platform/core/RcString.h"
#include <windows.h>
#include <string>

// The string resource id of the current resource module, whole whatever its
// length; empty when the module has none.
std::wstring LoadResString(UINT id);
// The same from the given module.
std::wstring LoadResString(HMODULE module, UINT id);

// The system's text for a Win32 error code, on one line; when the system has
// none: "Failed to get Windows error message [win32 error 0x<hex>]."
std::wstring GetWindowsErrorText(DWORD code);

// The system's text for a Win32 error code as the system gives it (line
// breaks kept); the code in signed decimal when there is none.
RcString FormatSystemMessage(DWORD code);

// True when text is a GUID in registry form, braces included
// ("{01234567-89ab-cdef-0123-456789abcdef}").
bool IsGuid(const wchar_t* text);
inline bool IsGuid(const std::wstring& text) { return IsGuid(text.c_str()); }
