#include "platform/core/TempFolder.h"

#include "platform/core/PathUtil.h"

#include <windows.h>
#include <map>
#include <mutex>

namespace {

// Attempts at a free name before giving up, for folders and renamed files.
const int kMaxNameAttempts = 64;

// A new empty file with a unique temporary name in folder; empty on failure.
std::wstring MakeTempName(const std::wstring& folder, const std::wstring& prefix) {
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, name) == 0) return std::wstring();
    return name;
}

}  // namespace

std::wstring GetSystemTempPath() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetTempPathW(size, &buffer[0]);
        if (length == 0) return std::wstring();
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        buffer.assign(length + 1, L'\0');  // the answer did not fit: ask again with its size
    }
    return std::wstring();
}

std::wstring GetTempDir() {
    static std::mutex lock;
    static std::wstring folder;
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty()) folder = PathUtil::Normalize(GetSystemTempPath());
    return folder;
}

std::wstring MakeUniqueTempFolder(const std::wstring& prefix) {
    const std::wstring temp = GetTempDir();
    if (temp.empty()) return std::wstring();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring name = MakeTempName(temp, prefix);
        if (name.empty()) return std::wstring();
        // Another process may take the name between the two calls: try again.
        DeleteFileW(name.c_str());
        if (CreateDirectoryW(name.c_str(), nullptr)) return PathUtil::Normalize(name);
    }
    return std::wstring();
}

std::wstring GetNamedTempDir(const std::wstring& name) {
    static std::mutex lock;
    static std::map<std::wstring, std::wstring> folders;
    std::lock_guard<std::mutex> guard(lock);
    std::wstring& folder = folders[name];
    if (folder.empty()) folder = MakeUniqueTempFolder(name);
    return folder;
}

std::wstring MakeTempFilePath(const std::wstring& prefix, const std::wstring& extension,
                              const std::wstring& folderName) {
    const std::wstring folder = folderName.empty() ? GetTempDir() : GetNamedTempDir(folderName);
    if (folder.empty()) return std::wstring();
    return CreateTempFile(folder, prefix, extension);
}

std::wstring CreateTempFile(const std::wstring& folder, const std::wstring& prefix, const std::wstring& extension) {
    std::wstring current = MakeTempName(folder, prefix);
    if (current.empty()) return std::wstring();
    if (extension.empty() || extension == L".") return PathUtil::Normalize(current);
    const std::wstring bare = extension[0] == L'.' ? extension.substr(1) : extension;

    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring wanted = PathUtil::ReplaceExtension(PathUtil::Normalize(current), bare);
        if (MoveFileW(current.c_str(), PathUtil::AddLongPathPrefix(wanted).c_str())) return wanted;
        // The wanted name is taken: the next unique name differs because the
        // current file still holds its own.
        const std::wstring next = MakeTempName(folder, prefix);
        DeleteFileW(current.c_str());
        if (next.empty()) return std::wstring();
        current = next;
    }
    DeleteFileW(current.c_str());
    return std::wstring();
}
