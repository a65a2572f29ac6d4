#pragma once
// A unique folder under the temporary folder, removed with its contents at
// the end of the scope.
#include <string>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    // A path inside the folder.
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

// True when the file or folder exists.
bool PathExists(const std::wstring& path);

// Writes text (bytes as given) to a new or emptied file; a failed open fails
// the test.
void WriteTextFile(const std::wstring& path, const char* text);
