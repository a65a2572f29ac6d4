/*
 * Walks the entries matching a pattern and rebuilds the full path of each. FindFile opens the
 * search and works out the absolute folder once, so later paths don't depend on the current
 * directory. FindNextEntry then overwrites the shared find data that the accessors read, and
 * found_ tells them whether it holds an entry.
 */
#include "platform/core/FileFinder.h"

#include "platform/core/PathUtil.h"

#include <string>

namespace {

const size_t kMaxPlainPath = 260;

}  // namespace

FileFinder::FileFinder() : data_(), separator_(L'\\'), found_(false) {}

bool FileFinder::FindFile(const wchar_t* pattern) {
    Close();
    std::wstring search = pattern != nullptr && *pattern != L'\0' ? pattern : L"*.*";
    search = PathUtil::AddLongPathPrefix(search, kMaxPlainPath);

    handle_.Reset(FindFirstFileW(search.c_str(), &data_));
    if (!handle_) return false;

    const DWORD needed = GetFullPathNameW(search.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = needed != 0 ? GetFullPathNameW(search.c_str(), needed, &full[0], nullptr) : 0;
    // On success the length excludes the terminator and is below needed; a length of needed or
    // more means the buffer no longer sufficed. Close runs before SetLastError so that it cannot
    // disturb the error reported.
    if (length == 0 || length >= needed) {
        Close();
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    full.resize(length);
    const size_t cut = full.find_last_of(L"\\/");
    if (cut != std::wstring::npos) full.erase(cut);
    root_ = RcString(std::move(full));
    found_ = true;
    return true;
}

bool FileFinder::FindNextEntry() {
    if (!handle_ || !found_) {
        SetLastError(ERROR_NO_MORE_FILES);
        return false;
    }
    if (FindNextFileW(handle_.Get(), &data_)) return true;
    found_ = false;
    return false;
}

RcString FileFinder::GetFileName() const { return found_ ? RcString(data_.cFileName) : RcString(); }

RcString FileFinder::GetFilePath() const {
    if (!found_) return RcString();
    std::wstring path = root_.Std();
    // The root of "C:\*.txt" is stored as "C:", so the separator is added here to give "C:\name".
    if (path.empty() || (path.back() != L'\\' && path.back() != L'/')) path += separator_;
    path += data_.cFileName;
    if (path.size() >= kMaxPlainPath) path = PathUtil::ToLongPathForm(path);
    return RcString(std::move(path));
}

bool FileFinder::IsDirectory() const { return found_ && (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool FileFinder::IsDots() const {
    if (!found_ || !IsDirectory()) return false;
    const std::wstring name = data_.cFileName;
    return name == L"." || name == L"..";
}

void FileFinder::Close() {
    handle_.Close();
    found_ = false;
    data_ = WIN32_FIND_DATAW();
}
