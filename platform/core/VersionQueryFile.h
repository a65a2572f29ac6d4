#pragma once
// The path from which a file's version resource is read. On Windows 10 the
// version of a file under the Windows folder is read from a temporary copy, so
// that the compatibility shims of the system do not change the answer.
#include <string>

class VersionQueryFile {
public:
    // Chooses the query path for filePath; on Windows 10 and later copies a
    // file under the Windows folder to a temporary "shim_clone" file (with
    // file-system redirection off). A failed copy falls back to filePath.
    explicit VersionQueryFile(const std::wstring& filePath);
    // As above, with the Windows 10 decision given: copySystemFiles makes a
    // file under the Windows folder be read from a copy.
    VersionQueryFile(const std::wstring& filePath, bool copySystemFiles);
    // Deletes the temporary copy, when one was made.
    ~VersionQueryFile();
    VersionQueryFile(const VersionQueryFile&) = delete;
    VersionQueryFile& operator=(const VersionQueryFile&) = delete;

    // Replaces the query path by text (a previous temporary copy is deleted
    // and the new path is never treated as one).
    void SetPath(const std::wstring& text);
    const std::wstring& GetPath() const { return path_; }
    bool IsTemporaryCopy() const { return isTemporary_; }

private:
    void DeleteCopy();

    std::wstring path_;
    bool isTemporary_ = false;
};
