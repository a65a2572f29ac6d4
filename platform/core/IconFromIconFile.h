#pragma once
// Icons made from the bytes of an icon file (the .ico format) held in memory.
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <vector>

// The image of the icon file that the system finds best for pixels x pixels,
// made at that size with the default colours. The caller destroys the icon.
// Null when pixels is not above 0, when the bytes are no icon file (reserved
// word not 0, type not 1, no entries), when the directory or any image it
// names reaches past the end of the bytes (nothing outside them is read), or
// when the system cannot make the icon.
HICON IconFromIconFile(const uint8_t* bytes, size_t size, int pixels);
HICON IconFromIconFile(const std::vector<uint8_t>& bytes, int pixels);
