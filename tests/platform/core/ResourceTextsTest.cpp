/*
 * Checks the functions that load resource strings, turn Windows error codes into text and
 * recognise GUID text. String loading needs texts longer than its buffers, so StringModule writes
 * a string table into a copied DLL and the test reads each string back by its id. Ids without a
 * string and error codes without a message are part of the contract and have fixed results.
 */
#include "platform/core/ResourceTexts.h"
#include "platform/core/Holders.h"
#include "resources/resource.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A copy of a small system library given a string table of its own, loaded
// as a data file: long strings without adding them to the program's resources.
class StringModule {
public:
    explicit StringModule(const std::map<UINT, std::wstring>& strings) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        path_ = folder_.File(L"strings.dll");
        if (!CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), path_.c_str(), FALSE))
            return;
        HANDLE update = BeginUpdateResourceW(path_.c_str(), FALSE);
        if (!update)
            return;
        // Strings go in blocks of 16, each entry a length and its characters.
        std::map<UINT, std::vector<WORD>> blocks;
        for (const auto& [id, text] : strings) {
            // Block numbers start at 1. Id 100 goes to block 100 / 16 + 1 = 7 and is found again
            // below as (7 - 1) * 16 + 4.
            std::vector<WORD>& block = blocks[id / 16 + 1];
            if (block.empty())
                block.assign(16, 0);
        }
        for (auto& [blockId, block] : blocks) {
            std::vector<WORD> data;
            for (UINT index = 0; index < 16; ++index) {
                auto it = strings.find((blockId - 1) * 16 + index);
                if (it == strings.end()) {
                    // An unused id still takes one zero length word; without it the later strings
                    // of the block would move to lower ids.
                    data.push_back(0);
                    continue;
                }
                data.push_back(static_cast<WORD>(it->second.size()));
                data.insert(data.end(), it->second.begin(), it->second.end());
            }
            block = data;
            UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(blockId), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                            block.data(), static_cast<DWORD>(block.size() * sizeof(WORD)));
        }
        // FALSE writes the collected changes to the file. If this or an earlier step fails,
        // nothing is loaded and Get returns null, which the test asserts against.
        if (EndUpdateResourceW(update, FALSE))
            module_.Reset(LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    }

    HMODULE Get() const { return module_.Get(); }

private:
    // Members are destroyed in reverse order, so module_ lets go of the DLL before folder_ goes;
    // keep this declaration order.
    ScratchFolder folder_;
    std::wstring path_;
    LibraryHandle module_;
};

std::wstring Letters(size_t count) {
    std::wstring text;
    // The running alphabet makes a lost or repeated piece visible where a single repeated letter
    // would show only a wrong length.
    for (size_t i = 0; i < count; ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

TEST(LoadResString, LoadsWholeStringsOfAnyLength) {
    // Around the first buffer (255 characters) and its doublings (510, 1020).
    const size_t lengths[] = {1, 254, 255, 256, 509, 510, 511, 600, 1020, 4000};
    std::map<UINT, std::wstring> strings;
    // The ten ids 100 to 109 share block 7, which covers 96 to 111.
    UINT id = 100;
    for (size_t length : lengths)
        strings[id++] = Letters(length);
    StringModule module(strings);
    ASSERT_NE(module.Get(), nullptr);

    for (const auto& [stringId, text] : strings)
        EXPECT_EQ(LoadResString(module.Get(), stringId), text) << text.size() << " characters";
    // Id 99 lies in the same block as an entry of length zero, so it gives empty text although the
    // block exists.
    EXPECT_EQ(LoadResString(module.Get(), 99), L"");
}

TEST(LoadResString, ReadsTheCurrentResourceModule) {
    EXPECT_EQ(LoadResString(IDS_UNHANDLED_PROBLEM),
              L"The application ran into a problem that it couldn't handle.\nSorry for the inconvenience.");
    EXPECT_EQ(LoadResString(64999), L"");
}

TEST(GetWindowsErrorText, GivesOneLineOrTheFallback) {
    // A code the system has no message for gives the fallback text with the code in hexadecimal.
    EXPECT_EQ(GetWindowsErrorText(0xDEADBEEF), L"Failed to get Windows error message [win32 error 0xdeadbeef].");
    std::wstring fileNotFound = GetWindowsErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fileNotFound.empty());
    EXPECT_EQ(fileNotFound.find_first_of(L"\r\n"), std::wstring::npos);
}

TEST(FormatSystemMessage, KeepsLineBreaksOrGivesTheCode) {
    RcString fileNotFound = FormatSystemMessage(ERROR_FILE_NOT_FOUND);
    // Makes sure that there is text in front of the line break checked next.
    ASSERT_GT(fileNotFound.GetLength(), 2);
    EXPECT_EQ(fileNotFound.Right(2), L"\r\n");
    // The fallback here is the code as a signed decimal number: 0xE0000008 is 3758096392, and
    // minus 4294967296 that is -536870904.
    EXPECT_EQ(FormatSystemMessage(0xE0000008), L"-536870904");
}

TEST(IsGuid, AcceptsOnlyTheBracedRegistryForm) {
    // Both letter cases pass. The rejected ones lack the braces, are one digit short, contain a G
    // or miss the closing brace; null is allowed as input and gives false.
    const struct {
        const wchar_t* text;
        bool guid;
    } cases[] = {
        {L"{8BC3F05E-D86B-11D0-A075-00C04FB68820}", true},
        {L"{8bc3f05e-d86b-11d0-a075-00c04fb68820}", true},
        {L"8BC3F05E-D86B-11D0-A075-00C04FB68820", false},
        {L"{8BC3F05E-D86B-11D0-A075-00C04FB6882}", false},
        {L"{8BC3F05E-D86B-11D0-A075-00C04FB6882G}", false},
        {L"{8BC3F05E-D86B-11D0-A075-00C04FB68820", false},
        {L"Shell.Application", false},
        {L"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGuid(c.text), c.guid) << (c.text ? std::string(c.text, c.text + wcslen(c.text)) : "null");
}

}  // namespace
