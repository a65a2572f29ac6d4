#pragma once
// The one printf family of the program: msvcrt's wide formatting, so that the
// Microsoft conventions hold everywhere ("%s" wide, "%hs" narrow, "%Ix"
// pointer-sized). Counting goes through _vscwprintf.
#include <cstdarg>
#include <string>

// Formats into a new text; an invalid format gives an empty text.
std::wstring WFormatV(const wchar_t* format, va_list args);
std::wstring WFormat(const wchar_t* format, ...);
// Formats into a caller's buffer of count characters (always terminated).
// Returns the number of characters written, or -1 when the text was cut.
int WFormatToBuffer(wchar_t* buffer, size_t count, const wchar_t* format, ...);
