/*
 * Formats wide text in two passes, one that counts and one that writes into a buffer of that size
 * plus the terminator; WFormatToBuffer instead writes straight into the caller's memory in one
 * pass.
 */
#include "platform/core/Printf.h"
#include <cstdio>
#include <cwchar>
#include <vector>

extern "C" {
// msvcrt's own entry points (not the MinGW ANSI replacements).
_CRTIMP int __cdecl _vscwprintf(const wchar_t*, va_list);
_CRTIMP int __cdecl _vsnwprintf(wchar_t*, size_t, const wchar_t*, va_list);
}

std::wstring WFormatV(const wchar_t* format, va_list args) {
    if (!format)
        return std::wstring();
    // A va_list can be walked only once, so each pass gets its own copy.
    va_list count;
    va_copy(count, args);
    int n = _vscwprintf(format, count);
    va_end(count);
    if (n <= 0)
        return std::wstring();
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1);
    va_list out;
    va_copy(out, args);
    int written = _vsnwprintf(buf.data(), buf.size(), format, out);
    va_end(out);
    if (written < 0)
        return std::wstring();
    return std::wstring(buf.data(), static_cast<size_t>(written));
}

std::wstring WFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring s = WFormatV(format, args);
    va_end(args);
    return s;
}

int WFormatToBuffer(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    if (!buffer || count == 0)
        return -1;
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    // _vsnwprintf leaves out the terminator when the text fills the buffer exactly, so that case
    // counts as cut too: five characters into a count of 5 keep four and return -1.
    if (n < 0 || static_cast<size_t>(n) >= count) {
        buffer[count - 1] = L'\0';
        return -1;
    }
    return n;
}
