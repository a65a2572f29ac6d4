/*
 * Classifies a buffer by trying byte-order marks first, then the system's test for unmarked
 * UTF-16, then a UTF-8 scan. Detect stores its findings in type and bomLength, and GetUtf16Text
 * depends on both to locate and decode the text. Before Detect has run, type is still Ascii and
 * GetUtf16Text returns false.
 */
#include "platform/core/TextEncodingDetector.h"
#include <windows.h>
#include <climits>

TextEncodingDetector::TextEncodingDetector(const void* bytes, uint32_t byteCount)
    : data(static_cast<const uint8_t*>(bytes)), size(bytes ? byteCount : 0) {}

namespace {

bool IsUnicodeBy(const uint8_t* data, uint32_t size, int test) {
    // In and out: it names the test to run and is overwritten with the outcome.
    int result = test;
    // IsTextUnicode takes an int size; a longer buffer is judged by its start.
    int length = size > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return IsTextUnicode(data, length, &result) != FALSE;
}

bool IsContinuation(uint8_t byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

int TextEncodingDetector::Detect() {
    bomLength = 0;
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        bomLength = 2;
        return type = Utf16BeBom;
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        bomLength = 2;
        return type = Utf16LeBom;
    }
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        bomLength = 3;
        return type = Utf8Bom;
    }
    // A zero second byte is the high half of a first character below U+0100, as in 41 00 for "A".
    // Unmarked text starting with a higher character fails this check and goes on to the UTF-8
    // scan.
    if (size >= 2 && data[0] != 0 && data[1] == 0 && IsUnicodeBy(data, size, IS_TEXT_UNICODE_STATISTICS))
        return type = Utf16Le;
    if (size >= 2 && data[0] == 0 && data[1] != 0 && IsUnicodeBy(data, size, IS_TEXT_UNICODE_NULL_BYTES))
        return type = Utf16Be;
    return type = ScanUtf8();
}

int TextEncodingDetector::ScanUtf8() const {
    int found = Ascii;
    uint32_t i = 0;
    while (i < size) {
        const uint8_t lead = data[i];
        if (lead == 0)
            return NotText;
        if (lead < 0x80) {
            ++i;
        } else if (lead <= 0xBF || lead >= 0xF0) {
            return NotText;  // a stray continuation byte, or a four-byte sequence
        } else if (lead <= 0xDF) {
            // Written as a subtraction because i < size holds here, while i + 2 could wrap near
            // the top of the 32-bit range.
            if (size - i < 2)
                return Utf8;  // cut off at the end of the buffer
            if (!IsContinuation(data[i + 1]))
                return NotText;
            found = Utf8;
            i += 2;
        } else {
            if (size - i < 3)
                return Utf8;
            if (!IsContinuation(data[i + 1]) || !IsContinuation(data[i + 2]))
                return NotText;
            found = Utf8;
            i += 3;
        }
    }
    return found;
}

// The returned text belongs to converted: it is valid until the next successful call or the end of
// the detector.
bool TextEncodingDetector::GetUtf16Text(const wchar_t*& text, uint32_t& length) {
    const bool bigEndian = type == Utf16BeBom || type == Utf16Be;
    const bool littleEndian = type == Utf16LeBom || type == Utf16Le;
    if (!bigEndian && !littleEndian)
        return false;
    const uint8_t* start = data + bomLength;
    // Five bytes with a two-byte mark give (5 - 2) / 2 = 1 character.
    length = (size - static_cast<uint32_t>(bomLength)) / 2;
    converted.reset(new wchar_t[length + 1]);
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t first = start[2 * i];
        const uint8_t second = start[2 * i + 1];
        // The bytes 00 41 become 0x0041 when big-endian and 0x4100 when little-endian.
        converted[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    converted[length] = L'\0';
    text = converted.get();
    return true;
}
