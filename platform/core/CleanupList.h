#pragma once
// Files and folders that must disappear at the end of an operation. The
// owner fills the lists directly; Execute (or at the latest the destructor)
// removes what they name. Single failures are skipped, never reported.
#include <string>
#include <vector>

class CleanupList {
public:
    CleanupList() = default;
    // Runs Execute; failures (even of memory) are swallowed.
    ~CleanupList();
    CleanupList(const CleanupList&) = delete;
    CleanupList& operator=(const CleanupList&) = delete;

    // Deletes Files (an entry with '*' deletes the files matching it, never
    // folders or anything below them), then removes EmptyFolders from the
    // last to the first (folders that are not empty stay), then deletes each
    // of FolderTrees with its content. Empties all three lists.
    void Execute();

    std::vector<std::wstring> Files;
    // In the order the folders were made.
    std::vector<std::wstring> EmptyFolders;
    std::vector<std::wstring> FolderTrees;
};
