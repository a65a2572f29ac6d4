/*
 * Turns the given folder into two absolute spellings and builds the member paths from them. Open
 * fills root_, the "\\?\" form used to create folders and query space, and display_, the plain
 * form. Both end in a backslash, so the other methods simply append to them. CreateRoot and
 * CreateFolders share CreateEach and differ only in where they start; CreateFolders relies on the
 * root being there already.
 */
#include "stubs/setup/decoder/TargetFolder.h"
#include <windows.h>
#include <vector>

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
// These lengths must match the prefixes above, since they are used both to compare and to cut.
constexpr size_t kLongPrefixLength = 4;
constexpr size_t kLongUncPrefixLength = 8;
// Room for the suffix of a temporary file name (".~tw99").
constexpr size_t kTemporarySuffixRoom = 8;

bool StartsWith(const std::wstring& text, const wchar_t* prefix, size_t length) {
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

void EnsureBackslash(std::wstring& path) {
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
}

// Position after the volume part of a "\\?\" path: "\\?\C:\", "\\?\UNC\server\share\", "\\?\Volume{...}\".
size_t VolumeEnd(const std::wstring& path) {
    // In "\\?\C:\a\" the search starts at 4, finds the backslash at 6 and returns 7. A UNC path
    // has two parts to pass, server and share, so "\\?\UNC\s\h\" gives 12.
    size_t at = kLongPrefixLength;
    int parts = 1;
    if (StartsWith(path, kLongUncPrefix, kLongUncPrefixLength)) {
        at = kLongUncPrefixLength;
        parts = 2;
    }
    for (; parts > 0; --parts) {
        size_t slash = path.find(L'\\', at);
        if (slash == std::wstring::npos)
            return path.size();
        at = slash + 1;
    }
    return at;
}

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool TargetFolder::Open(const wchar_t* folder, size_t capacity) {
    root_.clear();
    display_.clear();
    size_t length = 0;
    while (length < capacity && folder[length])
        ++length;
    // Reaching capacity means no terminator was found, so the text may be cut off.
    if (length == 0 || length == capacity)
        return false;
    std::wstring given(folder, length);
    if (StartsWith(given, kLongPrefix, kLongPrefixLength)) {
        root_ = given;
        display_ = StartsWith(given, kLongUncPrefix, kLongUncPrefixLength)
                       ? L"\\\\" + given.substr(kLongUncPrefixLength)
                       : given.substr(kLongPrefixLength);
    } else {
        // The "\\?\" form skips the Win32 normalisation, so do it once here.
        DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
        if (needed == 0)
            return false;
        std::vector<wchar_t> full(needed + 1);
        DWORD got = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // On success the count excludes the terminator; a count that does not fit means the path
        // grew between the two calls.
        if (got == 0 || got >= full.size())
            return false;
        display_.assign(full.data(), got);
        // "\\server\share" loses its two leading backslashes and becomes "\\?\UNC\server\share".
        if (display_.size() >= 2 && display_[0] == L'\\' && display_[1] == L'\\')
            root_ = kLongUncPrefix + display_.substr(2);
        else
            root_ = kLongPrefix + display_;
    }
    EnsureBackslash(root_);
    EnsureBackslash(display_);
    return true;
}

bool TargetFolder::CreateEach(const std::wstring& path, size_t start) {
    // A folder is created only where a backslash follows it, so path must end in one or its last
    // folder is missed.
    for (size_t at = path.find(L'\\', start); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        std::wstring part = path.substr(0, at);
        if (CreateDirectoryW(part.c_str(), nullptr))
            continue;
        DWORD error = GetLastError();
        // Creation is tried first and an existing folder is accepted whatever the error, so
        // threads making the same folder at once do not fail each other. A file in the way is
        // reported as ERROR_DIRECTORY.
        if (!IsFolder(part)) {
            SetLastError(error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error);
            return false;
        }
    }
    return true;
}

std::wstring TargetFolder::FilePath(const std::wstring& relative) const {
    // Wine writes to a file opened by its "\\?\" name several times slower
    // than to the same file opened by its plain name (measured: 200 MiB in
    // 64 KiB writes, 0.7-0.9 s against 0.1 s).
    std::wstring plain = display_ + relative;
    // With MAX_PATH at 260 the longest plain path accepted is 251 characters.
    if (plain.size() + kTemporarySuffixRoom < MAX_PATH) {
        wchar_t full[MAX_PATH];
        DWORD length = GetFullPathNameW(plain.c_str(), MAX_PATH, full, nullptr);
        // A name that the Win32 rules would alter, such as one ending in a dot, comes back
        // different and takes the "\\?\" form instead.
        if (length == plain.size() && plain.compare(0, length, full, length) == 0)
            return plain;
    }
    return FullPath(relative);
}

bool TargetFolder::CreateRoot() const { return CreateEach(root_, VolumeEnd(root_)); }

bool TargetFolder::CreateFolders(const std::wstring& relative) const {
    if (relative.empty())
        return true;
    return CreateEach(root_ + relative + L'\\', root_.size());
}

bool TargetFolder::FreeBytes(uint64_t& bytes) const {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(root_.c_str(), &available, nullptr, nullptr))
        return false;
    bytes = available.QuadPart;
    return true;
}
