/*
 * Carries text, files and paths between a Windows program under Wine and the Unix host below it,
 * and starts shell scripts on that host. The usual path is to turn text into bytes with Utf8,
 * store them with WriteBytes, name the script for the host through UnixPath and start it with
 * RunHostScript. The status file is the only signal that comes back, so it must not exist before
 * the script starts.
 */
#include "tests/e2e/HostPackageBuild.h"

#include <windows.h>
#include <cstdio>

#include "tests/support/UiDriver.h"

namespace hostbuild {

namespace {

constexpr DWORD kBuildLimitMs = 120000;

}  // namespace

std::string Utf8(const std::wstring& text) {
    // The explicit length leaves the terminator out of the count and keeps embedded nulls. Empty
    // text gives size 0, so the second call is skipped and the result is empty.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only at that point.
    return fclose(file) == 0 && written;
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    fclose(file);
    return bytes;
}

std::string UnixPath(const std::wstring& path) {
    using Converter = char*(CDECL*)(const wchar_t*);
    const auto convert = reinterpret_cast<Converter>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return std::string();
    char* unix = convert(path.c_str());
    if (!unix)
        return std::string();
    std::string result = unix;
    // The returned name lives on the process heap and belongs to the caller, so it is freed once
    // copied.
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Wine starts a host program named by its Windows path, but hands back no
// process handle to wait on (nor an exit code): the script reports its end
// in a status file.
bool RunHostScript(const std::string& unixScript, const std::wstring& statusFile) {
    std::wstring commandLine = L"Z:\\bin\\sh \"";
    for (char c : unixScript)
        commandLine += static_cast<wchar_t>(static_cast<unsigned char>(c));
    commandLine += L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may change the command line in place, so it needs the string's own writable
    // buffer.
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
    // True means only that the file exists; whether the script succeeded has to be read from its
    // content.
    return UiDriver::WaitUntil([&] { return GetFileAttributesW(statusFile.c_str()) != INVALID_FILE_ATTRIBUTES; },
                               kBuildLimitMs, 100);
}

}  // namespace hostbuild
