#pragma once
// A directory search that remembers the folder of its pattern, so each entry
// found can be turned into a full path. Patterns and paths of 260 characters
// or more go in the long-path form.
#include "platform/core/Holders.h"
#include "platform/core/RcString.h"
#include <windows.h>

class FileFinder {
public:
    FileFinder();
    ~FileFinder() = default;
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Starts a search for pattern ("*.*" in the current folder when null or
    // empty), closing any earlier one. False when nothing matches (the last
    // error says why) or when the pattern's full path cannot be formed
    // (last error ERROR_INVALID_NAME).
    bool FindFile(const wchar_t* pattern = nullptr);

    // Moves to the next entry; false at the end (the last error is then
    // ERROR_NO_MORE_FILES) and the finder counts as having found nothing.
    bool FindNextEntry();

    // The name of the current entry; empty when nothing was found.
    RcString GetFileName() const;
    // The pattern's folder, a backslash and the current entry's name; empty
    // when nothing was found.
    RcString GetFilePath() const;
    // The pattern's folder as a full path, without a trailing separator.
    const RcString& GetRoot() const { return root_; }

    bool IsFound() const { return found_; }
    bool IsDirectory() const;
    // True for the "." and ".." entries.
    bool IsDots() const;
    const WIN32_FIND_DATAW& GetFindData() const { return data_; }

    // Ends the search and forgets the current entry.
    void Close();

private:
    ScopedFindHandle handle_;
    WIN32_FIND_DATAW data_;
    RcString root_;
    wchar_t separator_;
    bool found_;
};
