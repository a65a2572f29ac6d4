#pragma once
// Integer texts in fixed buffers and ordinal comparison, without the run-time
// library's locale. Arithmetic is 32-bit and wraps around on overflow.
#include "platform/core/AnsiBuffer.h"
#include <cstddef>

// Sets count bytes of buffer to value.
void FillBytes(void* buffer, size_t count, unsigned char value);

// Room FormatDecimal needs: "-2147483648" and the terminator.
constexpr size_t kDecimalBufferLength = 12;

// Writes value in decimal ('-' first when negative) and a terminating NUL to
// buffer, which holds at least kDecimalBufferLength characters. Returns the
// number of characters before the NUL.
int FormatDecimal(int value, wchar_t* buffer);

// Reads an integer in base (2 to 36: '0'-'9', then 'A'-'Z' / 'a'-'z' as 10 to
// 35) from text: an optional leading '-', then digits up to the first
// character that is no digit of the base. No '+', no blanks. When position is
// given and above 0 on entry, at most that many characters ('-' included) are
// read; on return it holds the index of the first character not read.
// A null text gives 0 and position 0.
int ParseIntW(const wchar_t* text, int* position, int base);

// ParseIntW in base 10 on narrow text.
int ParseIntA(const char* text, int* position);

// Ordinal comparison by code unit: -1 when left sorts first, 1 when right
// does, 0 when equal. Null sorts like an empty text.
int CompareWide(const wchar_t* left, const wchar_t* right);
