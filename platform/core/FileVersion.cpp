/*
 * Version data comes from a file's version resource, which is loaded whole into a byte buffer and
 * then queried in place. The pointers VerQueryValueW hands out lie inside that buffer, so they are
 * used only while it lives. GetFileVersion is the common path for the numbers: GetWinInetVersion
 * ends in it, and so does GetDllVersion when the library has no export to ask. GetFileProductName
 * reads a text from the same resource instead.
 */
#include "platform/core/FileVersion.h"
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "platform/core/VersionQueryFile.h"
#include <shlwapi.h>
#include <new>
#include <vector>

namespace {

// Reads the whole version resource of path; 0 or the Win32 error code.
DWORD ReadVersionResource(const wchar_t* path, std::vector<BYTE>& data) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        // A last error of 0 is replaced, because callers take 0 as success and would go on to
        // query an empty buffer.
        DWORD error = GetLastError();
        return error ? error : ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    try {
        data.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!GetFileVersionInfoW(path, 0, size, data.data())) {
        DWORD error = GetLastError();
        return error ? error : ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    return 0;
}

}  // namespace

DWORD GetFileVersion(const wchar_t* filePath, DWORD* versionMs, DWORD* versionLs) {
    if (!filePath || !*filePath)
        return ERROR_INVALID_PARAMETER;
    // The file read is the one query names, and query stays alive until the return.
    VersionQueryFile query(filePath);
    std::vector<BYTE> data;
    DWORD rc = ReadVersionResource(query.GetPath().c_str(), data);
    if (rc != 0)
        return rc;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // L"\\" selects the fixed part. Without one the result is still 0, so the callers below preset
    // their variable and get version 0.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        if (versionMs)
            *versionMs = fixed->dwFileVersionMS;
        if (versionLs)
            *versionLs = fixed->dwFileVersionLS;
    }
    return 0;
}

bool GetDllVersion(const wchar_t* libraryName, DWORD* major, DWORD* minor) {
    LibraryHandle library(LoadLibraryW(libraryName));
    if (!library)
        return false;
    auto dllGetVersion = library.GetFunction<DLLGETVERSIONPROC>("DllGetVersion");
    if (dllGetVersion) {
        DLLVERSIONINFO info = {};
        // The export reads cbSize to learn which structure it may fill, so it is set before the
        // call.
        info.cbSize = sizeof(info);
        // A failing export ends the search; the file version is not tried instead.
        if (FAILED(dllGetVersion(&info)))
            return false;
        if (major)
            *major = info.dwMajorVersion;
        if (minor)
            *minor = info.dwMinorVersion;
        return true;
    }
    // Read the file that was loaded, not whatever a bare name finds again.
    wchar_t path[MAX_PATH + 1] = {};
    // A path that does not fit returns the buffer size, 261, so the test for at most MAX_PATH
    // (260) turns down cut paths as well as failures, and libraryName is used.
    DWORD length = GetModuleFileNameW(library.Get(), path, MAX_PATH + 1);
    std::wstring file = length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring(libraryName);
    library.Close();
    DWORD versionMs = 0;
    if (GetFileVersion(file.c_str(), &versionMs, nullptr) != 0)
        return false;
    // File version 5.82 gives major 5 and minor 0.
    if (major)
        *major = HIWORD(versionMs);
    if (minor)
        *minor = 0;
    return true;
}

bool GetFileProductName(RcString& text) {
    std::vector<BYTE> data;
    if (text.IsEmpty() || ReadVersionResource(text.GetString(), data) != 0)
        return false;
    WORD language = 1033, codePage = 1250;
    WORD* translation = nullptr;
    UINT length = 0;
    // Here length counts bytes: one language and code page pair takes 4.
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
        translation && length >= 2 * sizeof(WORD)) {
        language = translation[0];
        codePage = translation[1];
    }
    // Both numbers go in as four hex digits: the defaults 1033 and 1250 give "040904e2".
    std::wstring query = WFormat(L"\\StringFileInfo\\%04x%04x\\%s", language, codePage, L"ProductName");
    wchar_t* value = nullptr;
    length = 0;
    if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value ||
        length == 0 || !*value)
        return false;
    // length counts characters, the terminator included when it is stored.
    text = RcString(std::wstring(value, wcsnlen(value, length)));
    return true;
}

bool GetWinInetVersion(DWORD* major, DWORD* minor) {
    wchar_t folder[MAX_PATH + 1] = {};
    UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    // A result above MAX_PATH is the size needed, with no folder stored.
    if (length == 0 || length > MAX_PATH)
        return false;
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    path += L"wininet.dll";
    DWORD versionMs = 0;
    if (GetFileVersion(path.c_str(), &versionMs, nullptr) != 0)
        return false;
    if (major)
        *major = HIWORD(versionMs);
    if (minor)
        *minor = LOWORD(versionMs);
    return true;
}
