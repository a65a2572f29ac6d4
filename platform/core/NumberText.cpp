/*
 * Converts integers to and from text, compares wide texts and fills memory. The wide and the
 * narrow parser are thin wrappers around one template, ParseInt, and both directions of conversion
 * work on unsigned magnitudes so that the most negative int needs no special path.
 */
#include "platform/core/NumberText.h"
#include <climits>
#include <cstring>
#include <type_traits>

void FillBytes(void* buffer, size_t count, unsigned char value) {
    if (buffer && count)
        std::memset(buffer, value, count);
}

int FormatDecimal(int value, wchar_t* buffer) {
    // Unsigned magnitude: the most negative value has no positive counterpart.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    wchar_t digits[kDecimalBufferLength];
    int count = 0;
    // Digits come out lowest first, so -305 is stored as 5, 0, 3 and copied backwards after the
    // sign. Testing at the end gives 0 its one digit.
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0)
        buffer[length++] = L'-';
    while (count > 0)
        buffer[length++] = digits[--count];
    buffer[length] = L'\0';
    return length;
}

namespace {

int DigitValue(unsigned ch) {
    if (ch >= '0' && ch <= '9')
        return static_cast<int>(ch - '0');
    if (ch >= 'A' && ch <= 'Z')
        return static_cast<int>(ch - 'A') + 10;
    if (ch >= 'a' && ch <= 'z')
        return static_cast<int>(ch - 'a') + 10;
    return INT_MAX;  // no digit in any base
}

template <typename Char>
int ParseInt(const Char* text, int* position, int base) {
    if (!text) {
        if (position)
            *position = 0;
        return 0;
    }
    // position is input and output: a value of 0 or below on entry means no limit.
    const int limit = position && *position > 0 ? *position : -1;
    int i = 0;
    auto more = [&] { return text[i] != 0 && (limit < 0 || i < limit); };
    bool negative = false;
    if (more() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Unsigned, so that overflow wraps instead of being undefined.
    unsigned value = 0;
    while (more()) {
        int digit = DigitValue(static_cast<unsigned>(static_cast<typename std::make_unsigned<Char>::type>(text[i])));
        // INT_MAX from DigitValue also ends the loop here. "1F" gives 1 and position 1 in base 10,
        // but 31 and position 2 in base 16.
        if (digit >= base)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        ++i;
    }
    if (position)
        *position = i;
    // For "-2147483648" the magnitude is 0x80000000, and 0u minus it is the same bit pattern, the
    // smallest int.
    return static_cast<int>(negative ? 0u - value : value);
}

}  // namespace

int ParseIntW(const wchar_t* text, int* position, int base) {
    return ParseInt(text, position, base);
}

int ParseIntA(const char* text, int* position) {
    return ParseInt(text, position, 10);
}

int CompareWide(const wchar_t* left, const wchar_t* right) {
    static const wchar_t kEmpty[] = L"";
    const wchar_t* a = left ? left : kEmpty;
    const wchar_t* b = right ? right : kEmpty;
    // Checking only a for the end is enough: if b ends first, the characters differ and the loop
    // stops.
    while (*a != L'\0' && *a == *b) {
        ++a;
        ++b;
    }
    const unsigned ca = static_cast<unsigned>(*a);
    const unsigned cb = static_cast<unsigned>(*b);
    return ca < cb ? -1 : (ca > cb ? 1 : 0);
}
