#pragma once
// Small text routines shared by the installer side (std::wstring, the
// StringUtil family) and the setup side (RcString and raw texts).
// Nothing here throws except std::bad_alloc.
#include "platform/core/RcString.h"
#include <windows.h>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

namespace StringUtil {

// Replaces every occurrence of from by to, in place. The search goes on behind
// each inserted text, so "a" -> "aa" terminates. An empty text or from does nothing.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
std::wstring ReplaceAllCopy(const std::wstring& text, const std::wstring& from, const std::wstring& to);

// Cuts text at every separator into result (cleared first). An empty text
// gives no pieces. quoteAware: a separator between a double quote and its
// closing quote does not cut (a doubled quote after the closing one is part of
// it; an unclosed quote protects nothing); quotes stay in the pieces.
// skipEmpty: empty pieces are left out. An empty separator cuts nothing (the
// whole text is one piece).
void SplitEx(std::vector<std::wstring>& result, const std::wstring& text, const std::wstring& separator,
             bool quoteAware, bool skipEmpty);
std::vector<std::wstring> SplitEx(const std::wstring& text, const std::wstring& separator, bool quoteAware,
                                  bool skipEmpty);
// SplitEx without quoting, empty pieces kept.
std::vector<std::wstring> SplitEx(const std::wstring& text, const std::wstring& separator);

// The pieces between occurrences of separator, empty pieces kept, no quoting.
// Unlike SplitEx an empty text gives one empty piece, so Split and Join are
// inverse to each other.
std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator);

// Appends the items of a list of NUL-terminated texts (ended by an empty item
// or by length characters, whichever comes first) to result. An item cut off
// by length is appended as far as it goes.
void SplitMultiString(const wchar_t* items, size_t length, std::vector<std::wstring>& result);

// Splits at the first "=": "A=1=2" gives A and 1=2; "=5" gives two empty
// texts; a text without "=" gives the whole text as both name and value.
void SplitNameValue(const std::wstring& text, std::wstring& name, std::wstring& value);

// Every character mapped by the run-time library's towlower / towupper.
std::wstring ToLower(const std::wstring& text);
std::wstring ToUpper(const std::wstring& text);

// The text up to the first "\r\n", or the whole text.
std::wstring FirstLine(const std::wstring& text);

// Copies without the trailing / leading / both characters found in chars.
std::wstring TrimRight(const std::wstring& text, const std::wstring& chars);
std::wstring TrimLeft(const std::wstring& text, const std::wstring& chars);
std::wstring Trim(const std::wstring& text, const std::wstring& chars);

// printf-style formatting (Printf.h conventions). A null format, a format
// error or an empty result give an empty text.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

// A copy holding only the characters '0' to '9'.
std::wstring KeepDigits(const std::wstring& text);

// The items with separator between them; an empty list gives an empty text.
std::wstring Join(const std::vector<std::wstring>& items, const std::wstring& separator);

}  // namespace StringUtil

// Cuts text at every separator into result (cleared first). An empty text
// gives nothing; a trailing separator adds no empty last piece ("a;b;" gives
// a and b), other empty pieces are kept (";a" gives "" and a). A text without
// the separator (or an empty separator) gives the whole text.
void SplitCString(const RcString& separator, std::vector<RcString>& result, const RcString& text);
// The same with the text first, into a new list.
std::vector<RcString> SplitCString(const RcString& text, const RcString& separator);

// Converts a NUL-terminated narrow text from codePage into result (emptied
// first). Returns the converted length including the terminator; 0 for a null
// or empty text; the converter's result (0, see GetLastError) when it fails.
int MultiByteToCString(const char* text, RcString& result, UINT codePage);
// Converts length bytes (-1: up to the NUL) from codePage. Empty when the
// bytes are empty or the conversion fails.
RcString MultiByteToCString(const char* bytes, int length, UINT codePage);

// Converts to codePage (no terminator in the result). Empty when the text is
// empty or null, or when the conversion fails.
std::string WideToMultiByte(const std::wstring& text, UINT codePage);
std::string WideToMultiByte(const wchar_t* text, UINT codePage);

// Skips leading " " (blanks only), an optional "-" then an optional "+", then
// reads decimal digits up to the first other character. Overflow wraps
// around (32-bit). Null, empty or non-numeric text gives 0.
int ParseDecimal(const wchar_t* text);

// Characters before the terminating NUL; 0 for null.
size_t GetWideLength(const wchar_t* text);

// "Sun, 06 Nov 1994 08:49:37 GMT" (the HTTP date header form). A day of week
// or month out of range is written as "???".
std::wstring FormatHttpDate(const SYSTEMTIME& time);
