#pragma once
// The folder that members are decoded into. Paths are built in the "\\?\"
// form, so a member path may be longer than MAX_PATH and no part of it is
// reinterpreted by the Win32 path rules; member paths are checked by
// ToMemberPath before they are joined here.
#include <cstdint>
#include <string>

class TargetFolder {
public:
    // Takes the folder as the record holds it (NUL-terminated within
    // capacity characters). False when it is empty, unterminated or cannot
    // be made absolute.
    bool Open(const wchar_t* folder, size_t capacity);

    // The folder in "\\?\" form, with a trailing backslash.
    const std::wstring& Root() const { return root_; }
    // The folder without the "\\?\" form, with a trailing backslash: for reports.
    const std::wstring& Display() const { return display_; }
    std::wstring FullPath(const std::wstring& relative) const { return root_ + relative; }
    // The path to create and write the file relative by: FullPath, or the
    // same file in the plain form when that is short enough for itself and
    // a temporary suffix and the Win32 rules leave it as it is.
    std::wstring FilePath(const std::wstring& relative) const;

    // Creates the folder itself with all missing parents. False (last error
    // set) on failure, also when a file stands in the way.
    bool CreateRoot() const;
    // Creates the missing folders of relative (a folder path below the root).
    bool CreateFolders(const std::wstring& relative) const;
    // The bytes the caller may still write on the folder's volume; false when
    // the system cannot tell.
    bool FreeBytes(uint64_t& bytes) const;

private:
    // Creates path[0, end) for each separator position from start on.
    static bool CreateEach(const std::wstring& path, size_t start);

    std::wstring root_;
    std::wstring display_;
};
