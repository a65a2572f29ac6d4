/*
 * Reads, writes, lists, compares and deletes files for the decoder tests. TreeDifferences builds
 * on the others: it lists both trees through Walk, matches the sorted lists, and reads the files
 * found in both. An empty result means equal trees.
 */
#include "tests/decoder/FileHelpers.h"
#include "platform/core/Holders.h"
#include <algorithm>

std::string ReadWholeFile(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    std::string data;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    if (!file)
        return data;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr) && got)
        data.append(buffer, got);
    return data;
}

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
}

namespace {
// Adds paths relative to root. The relative part is either empty or ends in a backslash, so it can
// be put straight before a name: root T and "sub\" search for "T\sub\*".
void Walk(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    ScopedFindHandle find(FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &fd));
    if (!find)
        return;
    do {
        std::wstring name = fd.cFileName;
        // Following these two entries would make the recursion go round without end.
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The trailing backslash marks a folder, so a folder and a file of the same name count
            // as different entries.
            out.push_back(relative + name + L"\\");
            Walk(root, relative + name + L"\\", out);
        } else {
            out.push_back(relative + name);
        }
    } while (FindNextFileW(find.Get(), &fd));
}
}  // namespace

std::vector<std::wstring> ListTree(const std::wstring& root) {
    std::vector<std::wstring> out;
    Walk(root, L"", out);
    // TreeDifferences uses binary search on these lists, which needs them sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// Contents are compared only for files. If "a" is a file in the expected tree and a folder in the
// actual one, the result has "missing a" and "extra a\".
std::vector<std::wstring> TreeDifferences(const std::wstring& expected, const std::wstring& actual) {
    std::vector<std::wstring> want = ListTree(expected), got = ListTree(actual), out;
    for (const auto& path : want) {
        if (!std::binary_search(got.begin(), got.end(), path))
            out.push_back(L"missing " + path);
        else if (path.back() != L'\\' && ReadWholeFile(expected + L"\\" + path) != ReadWholeFile(actual + L"\\" + path))
            out.push_back(L"differs " + path);
    }
    for (const auto& path : got)
        if (!std::binary_search(want.begin(), want.end(), path))
            out.push_back(L"extra " + path);
    return out;
}

// Works on its own copy of the data; a second call with the same count restores the original
// bytes.
std::string InvertHead(std::string data, size_t count) {
    for (size_t i = 0; i < data.size() && i < count; ++i)
        data[i] = static_cast<char>(~data[i]);
    return data;
}

void RemoveLongTree(const std::wstring& root) {
    // The prefix lifts the usual path length limit but also turns off path normalisation, so root
    // has to be a full path with backslashes. Recursive calls already carry the prefix and do not
    // get it twice.
    std::wstring base = root.compare(0, 4, L"\\\\?\\") == 0 ? root : L"\\\\?\\" + root;
    WIN32_FIND_DATAW fd;
    ScopedFindHandle find(FindFirstFileW((base + L"\\*").c_str(), &fd));
    if (find) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveLongTree(base + L"\\" + name);
            else
                DeleteFileW((base + L"\\" + name).c_str());
        } while (FindNextFileW(find.Get(), &fd));
    }
    // An open search handle keeps the folder in use, so it is closed before the folder is removed.
    find.Close();
    RemoveDirectoryW(base.c_str());
}
