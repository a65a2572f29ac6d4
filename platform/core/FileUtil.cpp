/*
 * File and folder helpers over Win32: taking paths apart, testing for existence, creating folder
 * chains and removing trees. The path functions work on text alone, while those that touch the
 * disk mostly pass through LongForm or WithWildcard, so long paths work too. PathExists and
 * FolderExists rest on directory searches, which is why wildcards are refused first. Creation
 * undoes its own folders on failure, and deletion treats links as entries to remove, not folders
 * to enter. Apart from their arguments the functions share no state.
 */
#include "platform/core/FileUtil.h"

#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/TempFolder.h"

#include <shlobj.h>
#include <iterator>
#include <string>

namespace FileUtil {
namespace {

// Removal and search calls take the long-path form from this length on.
const size_t kMaxPlainPath = 260;

std::wstring LongForm(const RcString& path) {
    return PathUtil::AddLongPathPrefix(path.Std(), kMaxPlainPath);
}

// The wildcard is added before the length is tested, so the added characters count: a folder of
// 258 characters without a trailing backslash becomes a pattern of 260 and reaches the limit.
std::wstring WithWildcard(const RcString& folder) {
    std::wstring pattern = folder.Std();
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    return PathUtil::AddLongPathPrefix(pattern, kMaxPlainPath);
}

bool EndsWith(const std::wstring& text, wchar_t ch) { return !text.empty() && text.back() == ch; }

// Wildcards would make a search answer for some other file.
bool HasWildcards(const RcString& path) {
    return PathUtil::StripLongPathPrefix(path.Std()).find_first_of(L"*?") != std::wstring::npos;
}

bool IsUncPath(const RcString& path) {
    const std::wstring& p = path.Std();
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) return true;
    return p.size() >= 3 && p[0] == L'\\' && p[1] == L'\\' && p[2] != L'?';
}

// Wine reports a Unix symlink to a folder as a reparse point with tag 0, and
// its RemoveDirectoryW removes the target when that is empty; only junctions
// and symbolic links proper (name surrogates) are removed as links.
bool IsRemovableLink(const WIN32_FIND_DATAW& data) {
    return IsReparseTagNameSurrogate(data.dwReserved0) != 0;
}

}  // namespace

RcString GetTempFolder() {
    RcString folder(GetSystemTempPath());
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\') folder += L'\\';
    return folder;
}

RcString GetFolderPart(const RcString& path) {
    const int pos = path.ReverseFind(L'\\');
    return pos < 0 ? RcString() : path.Left(pos);
}

RcString GetFileNamePart(const RcString& path) {
    const int pos = path.ReverseFind(L'\\');
    return pos < 0 ? path : path.Mid(pos + 1);
}

RcString GetExtensionPart(const RcString& path) {
    const int pos = path.ReverseFind(L'.');
    return pos < 0 ? RcString() : path.Mid(pos);
}

// "\\srv\share\x" gives "\\srv\share", without a closing backslash, while "C:\x" gives "C:\". A
// share path with no backslash after the share name gives an empty result.
RcString GetPathRoot(const RcString& path) {
    const std::wstring p = PathUtil::StripLongPathPrefix(path.Std());
    if (p.compare(0, 2, L"\\\\") == 0) {
        const size_t afterServer = p.find(L'\\', 2);
        if (afterServer == std::wstring::npos) return RcString();
        const size_t afterShare = p.find(L'\\', afterServer + 1);
        if (afterShare == std::wstring::npos) return RcString();
        return RcString(p.substr(0, afterShare));
    }
    return RcString(p.substr(0, 3));
}

void SplitPathComponents(const RcString& path, std::vector<RcString>& components) {
    components.clear();
    const std::wstring& p = path.Std();
    if (p.empty()) return;
    // The search for the first separator starts behind the prefix, so the prefix stays part of the
    // first component: "\\srv\share\a" gives "\\srv", "share", "a", and "\\?\C:\a" gives "\\?\C:",
    // "a".
    size_t rootStart = 0;
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        rootStart = 8;
    } else if (p.compare(0, 4, L"\\\\?\\") == 0) {
        rootStart = 4;
    } else if (p.compare(0, 2, L"\\\\") == 0) {
        rootStart = 2;
    }
    size_t end = p.find(L'\\', rootStart);
    if (end == std::wstring::npos) {
        components.emplace_back(p);
        return;
    }
    if (end > 0) components.emplace_back(p.substr(0, end));  // "\a": no empty root
    size_t start = end + 1;
    // A trailing backslash adds no component, but a doubled one inside the path gives an empty
    // component.
    while (start < p.size()) {
        end = p.find(L'\\', start);
        if (end == std::wstring::npos) end = p.size();
        components.emplace_back(p.substr(start, end - start));
        start = end + 1;
    }
}

RcString TrimPathComponents(const RcString& path) {
    std::vector<RcString> components;
    SplitPathComponents(path, components);
    RcString result;
    for (RcString& component : components) {
        if (!result.IsEmpty()) {
            const wchar_t last = result[result.GetLength() - 1];
            // No backslash is put after a component ending in "]", so "[X]\a" becomes "[X]a". The
            // test for a backslash avoids doubling it when a component was trimmed to nothing:
            // "C:\..\b" becomes "C:\b".
            if (last != L']' && last != L'\\') result += L'\\';
        }
        component.TrimRight(L" .");
        result += component;
    }
    return result;
}

bool HasLongPathPrefix(const RcString& path) { return path.Std().compare(0, 4, L"\\\\?\\") == 0; }

// Returns 0 or a Windows error code, and writes the outputs only on success. Only paths starting
// with two backslashes or having a colon as second character are looked up, so a relative path
// counts as not found. The length test comes before p[1] is read.
DWORD GetFileTimeAndSize(const RcString& path, FILETIME* lastWrite, DWORD* size) {
    const std::wstring& p = path.Std();
    if (p.empty()) return ERROR_INVALID_PARAMETER;
    if (p.size() == 1) return ERROR_PATH_NOT_FOUND;
    if (p.compare(0, 2, L"\\\\") != 0 && p[1] != L':') return ERROR_PATH_NOT_FOUND;
    if (HasWildcards(path)) return ERROR_INVALID_NAME;
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW(LongForm(path).c_str(), &data));
    if (!find) {
        // The error is read before the holder is destroyed, and a zero is replaced because 0 means
        // success to the callers.
        const DWORD error = GetLastError();
        return error != 0 ? error : ERROR_FILE_NOT_FOUND;
    }
    if (lastWrite) *lastWrite = data.ftLastWriteTime;
    if (size) *size = data.nFileSizeLow;
    return 0;
}

bool PathExists(const RcString& path) { return GetFileTimeAndSize(path) == 0; }

bool FolderExists(const RcString& path) {
    const std::wstring& p = path.Std();
    if (p == L".") return true;
    if (p.empty() || HasWildcards(path)) return false;
    WIN32_FIND_DATAW data;
    {
        ScopedFindHandle find(FindFirstFileW(LongForm(path).c_str(), &data));
        // An entry that is found settles the question: a file of that name is not a folder. The
        // checks below are for paths a search cannot find by name.
        if (find) return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    if (p.size() == 3) {
        // A drive root is never found by a search; ask for the drive itself
        // so that a missing drive does not count.
        if (p[1] != L':' || p[2] != L'\\') return false;
        const DWORD attributes = GetFileAttributesW(p.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    if (p.size() < 2) return false;
    // A share root such as "\\srv\share" is not an entry of any folder, but listing its content
    // succeeds when it is there.
    ScopedFindHandle content(FindFirstFileW(WithWildcard(path).c_str(), &data));
    return content.IsValid();
}

bool QueryFileSize(const RcString& path, DWORD& size) {
    ScopedHandle file(CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.Get(), &fileSize)) return false;
    size = fileSize.LowPart;
    return true;
}

// Creates the missing folders from the top down and returns 0 or an error code. With includeLast
// false the last component is taken as a file name and left out. Folders made are appended to
// created, parents before children, and whatever the caller already had in the list is kept.
DWORD CreateFolderPath(const RcString& path, bool includeLast, std::vector<RcString>* created) {
    if (PathExists(path)) return 0;
    const bool unc = IsUncPath(path);
    std::vector<RcString> components;
    SplitPathComponents(path, components);
    if (!includeLast && !components.empty()) components.pop_back();
    if (components.empty()) return 0;

    std::vector<RcString> madeHere;
    DWORD lastError = 0;
    // The first component is a drive or server and is never created itself; the loop begins with
    // the one below it.
    RcString folder = components[0];
    for (size_t i = 1; i < components.size(); ++i) {
        folder += L'\\';
        folder += components[i];
        // CreateDirectoryW refuses plain paths from 248 characters on.
        if (CreateDirectoryW(PathUtil::AddLongPathPrefix(folder.Std()).c_str(), nullptr)) {
            madeHere.push_back(folder);
            if (created) created->push_back(folder);
            lastError = 0;
            continue;
        }
        lastError = GetLastError();
        // On a UNC path the first attempt is the share itself, which cannot be made this way, so
        // errors don't stop the walk. A later success resets lastError, and the result is that of
        // the deepest folder.
        if (lastError == ERROR_ALREADY_EXISTS || unc) continue;
        // Undo only what this call made, deepest first; folders that were
        // there before stay, empty or not.
        for (auto it = madeHere.rbegin(); it != madeHere.rend(); ++it) {
            if (RemoveFolder(*it) && created) {
                for (auto entry = created->rbegin(); entry != created->rend(); ++entry) {
                    if (*entry == *it) {
                        // erase needs a forward iterator, and base() of the next reverse position
                        // points at this very element. The loop must end here because the erase
                        // invalidates its iterators.
                        created->erase(std::next(entry).base());
                        break;
                    }
                }
            }
        }
        break;
    }
    // The last folder may already exist, for instance when includeLast is false; that counts as
    // success.
    return lastError == ERROR_ALREADY_EXISTS ? 0 : lastError;
}

// RemoveDirectoryW refuses a folder with content. The undo in CreateFolderPath and the walk in
// RemoveFoldersUpTo depend on this to spare folders holding other files.
bool RemoveFolder(const RcString& path) { return RemoveDirectoryW(LongForm(path).c_str()) != FALSE; }

bool RemoveFile(const RcString& path) { return DeleteFileW(LongForm(path).c_str()) != FALSE; }

// Empties a folder depth first and keeps the folder itself. Entries that cannot be removed are
// skipped without a report; DeleteFolderTree notices them because its final RemoveFolder then
// fails.
void DeleteFolderContents(const RcString& folder) {
    const DWORD own = GetFileAttributesW(LongForm(folder).c_str());
    // If the folder is itself a link, listing it would show the target's files, and they would be
    // deleted.
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW(WithWildcard(folder).c_str(), &data));
    if (!find) return;
    RcString base = folder;
    if (base.IsEmpty() || base[base.GetLength() - 1] != L'\\') base += L'\\';
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const RcString full = base + name.c_str();
        const DWORD attributes = data.dwFileAttributes;
        const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isFolder && isLink) {
            // Never descend into a junction or folder link: remove the link
            // itself, or leave it when it cannot be removed as a link.
            if (IsRemovableLink(data)) RemoveFolder(full);
            continue;
        }
        // A file link's attributes are left alone: they may be the target's.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && !isLink) {
            const DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
            // Windows refuses to delete read-only entries. When read-only was the only attribute,
            // clearing it leaves 0, and FILE_ATTRIBUTE_NORMAL is the value that stands for no
            // attributes.
            SetFileAttributesW(LongForm(full).c_str(), cleared != 0 ? cleared : FILE_ATTRIBUTE_NORMAL);
        }
        if (isFolder) {
            // The recursive call closes its own search before returning; an open search handle on
            // the folder would hold up its removal.
            DeleteFolderContents(full);
            RemoveFolder(full);
        } else {
            RemoveFile(full);
        }
    } while (FindNextFileW(find.Get(), &data));
}

// True only when the folder itself was removed, so a single leftover entry gives false even though
// other content may already be gone.
bool DeleteFolderTree(const RcString& path) {
    if (path.IsEmpty() || HasWildcards(path)) return false;
    // A search for "link\" finds nothing: look the folder up without it.
    RcString folder = path;
    while (folder.GetLength() > 3 && folder[folder.GetLength() - 1] == L'\\') folder = folder.Left(folder.GetLength() - 1);
    WIN32_FIND_DATAW data;
    {
        ScopedFindHandle find(FindFirstFileW(LongForm(folder).c_str(), &data));
        // A link is taken away without touching its target. Links to files and folders whose tag
        // is no name surrogate are refused with false.
        if (find && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && IsRemovableLink(data) &&
                   RemoveFolder(folder);
        }
    }
    DeleteFolderContents(folder);
    return RemoveFolder(folder);
}

// Removes folder and then its parents as long as they are empty, leaving the ancestor in place.
// With "C:\app\a\b" and "C:\app" it tries "C:\app\a\b", then "C:\app\a", and stops.
void RemoveFoldersUpTo(const RcString& folder, const RcString& ancestor) {
    std::wstring top = ancestor.Std();
    if (EndsWith(top, L'\\')) top.pop_back();
    std::wstring current = folder.Std();
    // Stay below the ancestor: with a folder outside it the lengths alone
    // would let the walk remove empty folders that are not ours.
    if (current.size() <= top.size() ||
        CompareStringOrdinal(current.c_str(), static_cast<int>(top.size()), top.c_str(), static_cast<int>(top.size()),
                             TRUE) != CSTR_EQUAL ||
        (current[top.size()] != L'\\' && !top.empty())) {
        return;
    }
    while (current.size() > top.size()) {
        const size_t pos = current.rfind(L'\\');
        if (pos == std::wstring::npos || pos == 0) break;
        RemoveFolder(RcString(current));
        current.erase(pos);
    }
}

// Returns how many leading characters of path are the profile folder, or -1. With the profile
// "C:\Users\bob", both "C:\Users\BOB\x" and the profile folder itself give 12.
int MatchUserProfile(const RcString& path) {
    RcString profile;
    if (!GetEnvVar(L"USERPROFILE", profile) || profile.IsEmpty()) return -1;
    const int length = profile.GetLength();
    if (path.GetLength() < length) return -1;
    if (CompareStringOrdinal(path.GetString(), length, profile.GetString(), length, TRUE) != CSTR_EQUAL) return -1;
    // "C:\Users\bob" is not the profile of "C:\Users\bobby\x".
    if (path.GetLength() > length && path[length] != L'\\' && profile[length - 1] != L'\\') return -1;
    return length;
}

RcString GetSystemFolder() {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, buffer))) return RcString();
    return RcString(buffer);
}

bool GetEnvVar(const wchar_t* name, RcString& value) {
    value.Empty();
    if (name == nullptr || *name == L'\0') return false;
    std::wstring buffer(256, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A set but empty variable also returns length 0 and need not touch the last error, so a
        // stale code must not be mistaken for a missing variable.
        SetLastError(0);
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetEnvironmentVariableW(name, &buffer[0], size);
        if (length == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;  // set but empty is still set
        if (length < size) {
            buffer.resize(length);
            value = RcString(std::move(buffer));
            return true;
        }
        // A value of 299 characters reports 300, and the second attempt fits. Another thread may
        // lengthen the value in between, hence the repeated tries; after three the function gives
        // up with an empty value.
        buffer.assign(length, L'\0');  // length includes the terminator here
    }
    return false;
}

}  // namespace FileUtil
