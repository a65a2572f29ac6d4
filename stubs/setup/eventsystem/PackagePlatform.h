#pragma once
// The processor platform a package is built for, from the Template property
// of its summary information ("platform[,platform...];languages").
#include <windows.h>
#include <msi.h>
#include <cstdint>
#include <string>

// System architecture codes.
enum PackagePlatformCode : uint16_t {
    PlatformX86 = 0,
    PlatformItanium = 6,
    PlatformX64 = 9,
    PlatformNone = 0xFFFF,
};

// The code of the first platform token, compared exactly: "Intel" 0,
// "Intel64" 6, "x64" 9, any other token 0xFFFF; 0 when the platform list
// is empty.
uint16_t ParsePackagePlatform(const std::wstring& templateText);

// The Template summary property of an open database; empty on failure.
std::wstring GetTemplateProperty(MSIHANDLE database);
