/*
 * Deletes files first, then empty folders, then whole trees, so that a folder emptied by the first
 * pass can go in the second. Each list is cleared after its pass, so a later Execute, such as the
 * destructor's, does not repeat the work.
 */
#include "platform/core/CleanupList.h"

#include "platform/core/FileFinder.h"
#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"

#include <windows.h>

CleanupList::~CleanupList() {
    try {
        Execute();
    } catch (...) {
        // Nothing may leave a destructor; what is left stays on disk.
    }
}

void CleanupList::Execute() {
    for (const std::wstring& entry : Files) {
        const std::wstring path = PathUtil::AddLongPathPrefix(entry);
        if (path.find(L'*') == std::wstring::npos) {
            DeleteFileW(path.c_str());
            continue;
        }
        // Collect first: deleting while the search runs can make it skip entries.
        std::vector<RcString> matches;
        FileFinder finder;
        for (bool more = finder.FindFile(path.c_str()); more; more = finder.FindNextEntry()) {
            if (!finder.IsDirectory()) matches.push_back(finder.GetFilePath());
        }
        // An open search can keep its folder from being removed, so it ends before the folder
        // passes.
        finder.Close();
        for (const RcString& match : matches) DeleteFileW(PathUtil::AddLongPathPrefix(match.Std()).c_str());
    }
    Files.clear();

    // Backwards means children before parents: C:\a and C:\a\b, made in that order, go as C:\a\b,
    // then C:\a.
    for (auto it = EmptyFolders.rbegin(); it != EmptyFolders.rend(); ++it) {
        RemoveDirectoryW(PathUtil::AddLongPathPrefix(*it).c_str());
    }
    EmptyFolders.clear();

    for (const std::wstring& entry : FolderTrees) {
        FileUtil::DeleteFolderTree(RcString(PathUtil::AddLongPathPrefix(entry)));
    }
    FolderTrees.clear();
}
