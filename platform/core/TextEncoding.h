#pragma once
// The encoding codes of text files read from other programs.
#include "platform/core/TextEncodingDetector.h"
#include <cstdint>

enum TextEncodingCode {
    kEncodingAnsi = 1,        // single-byte text in the ANSI code page, or not text
    kEncodingUtf8Bom = 2,
    kEncodingUtf8 = 3,
    kEncodingUtf16LeBom = 4,
    kEncodingUtf16Le = 5,
    kEncodingUtf16BeBom = 6,
    kEncodingUtf16Be = 7,
    kEncodingUnknown = 10,
};

// The encoding code of size bytes at data (TextEncodingDetector's type mapped
// to the codes above). A null buffer counts as empty.
int DetectTextEncoding(const void* data, uint32_t size);
// The code of a detector type; kEncodingUnknown for any other value.
int TextEncodingCodeOf(int detectorType);
