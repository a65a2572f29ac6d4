#pragma once
// A folder link for tests that must not follow one, removed again (as a
// link) at the end of the scope. Declare it after the scratch folder that
// holds it.
#include <string>

class FolderLink {
public:
    // Makes link (which must not exist) point at the folder target: an NTFS
    // junction, or under Wine, which has none, a Unix symbolic link made with
    // /bin/ln (Wine shows it as a reparse-point folder).
    FolderLink(const std::wstring& link, const std::wstring& target);
    ~FolderLink();
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

    // False when this system can make neither kind.
    bool IsMade() const { return !kind_.empty(); }
    // "junction" or "unix symlink".
    const std::wstring& Kind() const { return kind_; }

private:
    std::wstring link_;
    std::wstring kind_;
};
