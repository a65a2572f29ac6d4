#include "platform/core/VersionQueryFile.h"
#include "platform/core/OsVersion.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include <windows.h>
#include <cwchar>

VersionQueryFile::VersionQueryFile(const std::wstring& filePath) : VersionQueryFile(filePath, IsWindows10OrLater()) {}

VersionQueryFile::VersionQueryFile(const std::wstring& filePath, bool copySystemFiles) : path_(filePath) {
    if (!copySystemFiles)
        return;
    wchar_t windows[MAX_PATH + 1] = {};
    UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (length > MAX_PATH)
        length = 0;
    // Paths differ in case only on a case-insensitive file system, so the
    // Windows folder is recognised without regard to case.
    if (length > 0 && (filePath.size() < length || _wcsnicmp(filePath.c_str(), windows, length) != 0))
        return;

    wchar_t tempFolder[MAX_PATH + 1] = {};
    wchar_t copy[MAX_PATH + 1] = {};
    DWORD tempLength = GetTempPathW(MAX_PATH + 1, tempFolder);
    if (tempLength == 0 || tempLength > MAX_PATH || !GetTempFileNameW(tempFolder, L"shim_clone", 0, copy))
        return;
    BOOL copied;
    {
        // A 32-bit process would otherwise copy the syswow64 twin of a
        // system32 file.
        Wow64RedirectionGuard guard;
        guard.Disable();
        copied = CopyFileW(filePath.c_str(), copy, FALSE);
    }
    if (copied) {
        path_ = copy;
        isTemporary_ = true;
    } else {
        DeleteFileW(copy);  // the empty file that reserved the name
    }
}

VersionQueryFile::~VersionQueryFile() { DeleteCopy(); }

void VersionQueryFile::SetPath(const std::wstring& text) {
    DeleteCopy();
    path_ = text;
}

void VersionQueryFile::DeleteCopy() {
    if (isTemporary_) {
        DeleteFileW(path_.c_str());
        isTemporary_ = false;
    }
}
