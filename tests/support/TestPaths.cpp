/*
 * Turns two environment variables into folder paths, read afresh on each call, and joins relative
 * names onto the build folder.
 */
#include "tests/support/TestPaths.h"
#include <windows.h>
#include <vector>

namespace {
std::wstring FromEnvironment(const wchar_t* name) {
    // Without a buffer the call answers the size including the terminating null.
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0)
        return std::wstring();
    std::vector<wchar_t> buf(n);
    GetEnvironmentVariableW(name, buf.data(), n);
    return std::wstring(buf.data());
}
}  // namespace

std::wstring BuildDir() { return FromEnvironment(L"TW_BINDIR"); }
std::wstring SourceDir() { return FromEnvironment(L"TW_SRCDIR"); }
std::wstring BuildFile(const std::wstring& relative) { return BuildDir() + L"\\" + relative; }
