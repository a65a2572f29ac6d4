/*
 * Writes a page to a temporary file that the browser can open by path, and keeps the paths in a
 * process-wide list for deletion at exit.
 */
#include "platform/ui/HtmlTempFile.h"
#include "platform/core/CleanupList.h"
#include "platform/core/Holders.h"
#include "platform/core/PathUtil.h"
#include "platform/core/TempFolder.h"
#include <windows.h>

namespace {

// Process-wide: its destructor removes the pages at exit.
CleanupList& TempPages() {
    static CleanupList pages;
    return pages;
}

}  // namespace

std::wstring WriteHtmlToTempFile(const std::wstring& html) {
    const std::wstring made = MakeTempFilePath(L"twx", L"html", L"UI");
    if (made.empty()) return std::wstring();
    const std::wstring path = PathUtil::AddLongPathPrefix(made);
    // Listed before the file is opened, so a file left half written by a failure below is removed
    // as well.
    TempPages().Files.push_back(path);
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return std::wstring();
    std::wstring content;
    content.reserve(html.size() + 1);
    content.push_back(static_cast<wchar_t>(0xFEFF));
    content += html;
    // The mark counts too: "ab" becomes 3 characters, 6 bytes.
    const DWORD bytes = static_cast<DWORD>(content.size() * sizeof(wchar_t));
    DWORD written = 0;
    // A short write counts as failure, so no caller gets the path of a truncated page.
    if (!WriteFile(file.Get(), content.data(), bytes, &written, nullptr) || written != bytes) return std::wstring();
    return path;
}
