#pragma once
// Tells the encoding of a byte buffer from its byte-order mark, the system's
// statistical Unicode test and a UTF-8 scan. The bytes are not copied: they
// must outlive the detector.
#include <cstdint>
#include <memory>

class TextEncodingDetector {
public:
    enum Type {
        NotText = 0,        // a zero byte, or bytes that are no UTF-8
        Utf8Bom = 1,
        Utf16BeBom = 2,
        Utf16LeBom = 3,
        Utf8 = 4,           // no mark, at least one multi-byte sequence
        Ascii = 5,          // also an empty buffer
        Utf16Be = 6,        // no mark
        Utf16Le = 7,        // no mark
    };

    TextEncodingDetector(const void* data, uint32_t size);
    ~TextEncodingDetector() = default;
    TextEncodingDetector(const TextEncodingDetector&) = delete;
    TextEncodingDetector& operator=(const TextEncodingDetector&) = delete;

    // Sets type and bomLength (0, 2 or 3) and returns the type.
    int Detect();

    // For the UTF-16 types: the text behind the mark, copied into converted in
    // host order and NUL-terminated; length counts whole characters (an odd
    // last byte is dropped). Returns false for the other types; call Detect
    // first.
    bool GetUtf16Text(const wchar_t*& text, uint32_t& length);

    int type = Ascii;
    const uint8_t* data;
    std::unique_ptr<wchar_t[]> converted;
    int bomLength = 0;
    uint32_t size;

private:
    int ScanUtf8() const;
};
