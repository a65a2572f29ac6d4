/*
 * Runs a TextEncodingDetector over a buffer and translates the resulting type into a
 * TextEncodingCode. The two enums number their values differently (plain UTF-8 is type 4 but code
 * 3), so a type must not be used as a code.
 */
#include "platform/core/TextEncoding.h"

int TextEncodingCodeOf(int detectorType) {
    switch (detectorType) {
    // Bytes that are not text share the code of plain ASCII, so callers cannot tell the two apart.
    case TextEncodingDetector::NotText:
    case TextEncodingDetector::Ascii:
        return kEncodingAnsi;
    case TextEncodingDetector::Utf8Bom:
        return kEncodingUtf8Bom;
    case TextEncodingDetector::Utf16BeBom:
        return kEncodingUtf16BeBom;
    case TextEncodingDetector::Utf16LeBom:
        return kEncodingUtf16LeBom;
    case TextEncodingDetector::Utf8:
        return kEncodingUtf8;
    case TextEncodingDetector::Utf16Be:
        return kEncodingUtf16Be;
    case TextEncodingDetector::Utf16Le:
        return kEncodingUtf16Le;
    default:
        return kEncodingUnknown;
    }
}

int DetectTextEncoding(const void* data, uint32_t size) {
    TextEncodingDetector detector(data, size);
    return TextEncodingCodeOf(detector.Detect());
}
