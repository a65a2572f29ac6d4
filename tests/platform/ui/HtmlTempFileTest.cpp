// Pages written for the browser: where they go and the bytes they hold.
#include "platform/ui/HtmlTempFile.h"

#include "platform/core/TempFolder.h"

#include <gtest/gtest.h>

#include <shlwapi.h>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Writes a page with WriteHtmlToTempFile and reads the file back as raw bytes, so that the folder,
// the name and the exact encoding can be checked. Reading in binary mode matters, as text mode
// could change line ends.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HtmlTempFileTest, WritesMarkedUtf16IntoTheUiFolder) {
    const std::wstring html = L"<html><body>\u00e9 &amp;</body></html>";
    const std::wstring path = WriteHtmlToTempFile(html);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(GetNamedTempDir(L"UI"), path.substr(0, path.rfind(L'\\')));
    const std::wstring name = PathFindFileNameW(path.c_str());
    EXPECT_EQ(0u, name.find(L"twx"));
    EXPECT_STREQ(L".html", PathFindExtensionW(name.c_str()));

    const std::string bytes = ReadBytes(path);
    const std::string expected = std::string("\xFF\xFE") +
        std::string(reinterpret_cast<const char*>(html.data()), html.size() * sizeof(wchar_t));
    EXPECT_EQ(expected, bytes);
    EXPECT_NE(path, WriteHtmlToTempFile(html)) << "every page gets a file of its own";
}

}  // namespace
