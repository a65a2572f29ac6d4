#pragma once
// MD5 checks of files (the setup's own executable, downloaded prerequisites).
#include "platform/core/Md5Digest.h"
#include <cstdint>

// Digests the file's first (size - tailBytes) bytes and writes the digest as
// 32 lower-case hexadecimal digits and a terminator into text (33 characters;
// it is empty on failure). Returns false when the file cannot be opened or
// read, or is not larger than tailBytes. Files of 4 GiB and more are
// digested whole.
bool FileMd5(const wchar_t* path, wchar_t* text, uint32_t tailBytes);

// True when FileMd5 succeeds and its 32 digits equal the first 32 characters
// of expected, letters A to F of expected taken as lower case. A shorter or
// null expected text never matches; characters after the 32nd are ignored.
bool CheckFileMd5(const wchar_t* expected, const wchar_t* path, uint32_t tailBytes);
