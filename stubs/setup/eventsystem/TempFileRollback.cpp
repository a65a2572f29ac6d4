/*
 * Walks the rollback list from its end, deletes each file named by a full path and then clears the
 * emptied folders above it. For each file TempFileRollback picks a boundary folder, either the
 * folder entry right after it or a matching one earlier in the list, and RemoveFolderChain climbs
 * until it reaches that length.
 */
#include "stubs/setup/eventsystem/TempFileRollback.h"

#include "platform/core/StringUtil.h"
#include <windows.h>
#include <wchar.h>

namespace {

bool EndsWithBackslash(const std::wstring& text) { return !text.empty() && text.back() == L'\\'; }

bool IsFullPath(const std::wstring& path) {
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
        return true;
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' && iswalpha(path[0]);
}

std::wstring WithoutLastCharacter(const std::wstring& text) { return text.substr(0, text.size() - 1); }

}  // namespace

std::vector<std::wstring> SplitByString(const std::wstring& text, const std::wstring& separator) {
    return StringUtil::Split(text, separator);
}

void RemoveFolderChain(const std::wstring& folder, const std::wstring& boundary) {
    const std::wstring limit = EndsWithBackslash(boundary) ? WithoutLastCharacter(boundary) : boundary;
    std::wstring current = folder;
    // Only lengths are compared, so boundary has to be a parent of folder for the stop to be in
    // the right place. With an empty boundary "C:\a" is removed, then "C:" has no backslash and
    // ends the walk.
    while (current.size() > limit.size()) {
        const size_t slash = current.rfind(L'\\');
        if (slash == std::wstring::npos || slash == 0)
            return;
        // Fails, harmlessly, while the folder still holds anything.
        RemoveDirectoryW(current.c_str());
        current.resize(slash);
    }
}

void TempFileRollback(const std::wstring& rollbackList) {
    if (rollbackList.empty())
        return;
    const std::vector<std::wstring> entries = SplitByString(rollbackList, L"|");
    // Signed, so that stepping below entry 0 ends the loop.
    for (int n = static_cast<int>(entries.size()) - 1; n >= 0; --n) {
        std::wstring boundary;
        if (n > 0 && EndsWithBackslash(entries[n])) {
            // A folder entry bounds the removal for the entry before it.
            boundary = WithoutLastCharacter(entries[n]);
            --n;
        } else if (n > 1) {
            // Entry 0 is never a boundary; the last match of the walk wins.
            for (int k = n - 1; k >= 1; --k) {
                // The comparison includes the closing backslash, so "C:\T\" does not match
                // "C:\Temp\x". For "C:\T\a\b.tmp" it gives the boundary "C:\T": "C:\T\a" may be
                // removed, "C:\T" stays.
                const std::wstring& candidate = entries[k];
                if (EndsWithBackslash(candidate) && candidate.size() <= entries[n].size() &&
                    candidate.size() >= boundary.size() &&
                    _wcsnicmp(candidate.c_str(), entries[n].c_str(), candidate.size()) == 0)
                    boundary = WithoutLastCharacter(candidate);
            }
        }
        const std::wstring& entry = entries[n];
        if (entry.empty() || !IsFullPath(entry))
            continue;
        DeleteFileW(entry.c_str());
        const size_t slash = entry.rfind(L'\\');
        if (slash != std::wstring::npos && slash > 0)
            RemoveFolderChain(entry.substr(0, slash), boundary);
    }
}
