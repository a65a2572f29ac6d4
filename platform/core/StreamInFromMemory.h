#pragma once
// Feeds a rich-edit control (EM_STREAMIN) from bytes in memory.
#include <windows.h>
#include <cstddef>
#include <cstdint>

// The cookie of StreamInFromMemory: the bytes (not owned), their count and
// how many have been delivered so far (start at 0).
struct MemoryStreamCookie {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t delivered = 0;
};

// The EDITSTREAM callback; cookie is a MemoryStreamCookie*. Copies the smaller
// of the bytes wanted and the bytes left, advances delivered, reports the
// count in *done and returns 0, so the end of the data shows as 0 bytes.
// A null cookie or buffer, or a count below 0, delivers nothing.
DWORD CALLBACK StreamInFromMemory(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* done);
