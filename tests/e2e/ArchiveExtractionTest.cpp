// The real setup.exe with the built decoder.dll in its payload: "/extract"
// of payloads whose package and application files travel in zip archives.
#include "platform/core/Holders.h"
#include "platform/core/Printf.h"
#include "stubs/setup/bootstrapper/DecoderContext.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool ReadAll(const std::wstring& path, Bytes& bytes) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size)) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return bytes.empty() ||
           (ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size());
}

Bytes SourceData(const std::wstring& relative) {
    Bytes bytes;
    EXPECT_TRUE(ReadAll(SourceDir() + L"\\tests\\bootstrapper-fixtures\\data\\" + relative, bytes))
        << Narrow(relative);
    return bytes;
}

Bytes Text(const char* text) { return Bytes(text, text + strlen(text)); }

// The setup log as text (UTF-16LE after its mark); empty when missing.
std::wstring ReadLog(const std::wstring& path) {
    Bytes bytes;
    if (!ReadAll(path, bytes) || bytes.size() < 2) return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

size_t CountOf(const std::wstring& text, const std::wstring& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Everything below folder by relative path: files with their bytes, folders
// with a trailing backslash and no bytes, so that a left-over empty folder
// or temporary file shows as well as a missing one.
using Tree = std::map<std::wstring, Bytes>;

void CollectTree(const std::wstring& root, const std::wstring& relative, Tree& tree) {
    WIN32_FIND_DATAW data;
    ScopedFindHandle find(FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &data));
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[relative + name + L"\\"];
            CollectTree(root, relative + name + L"\\", tree);
        } else {
            ReadAll(root + L"\\" + relative + name, tree[relative + name]);
        }
    } while (FindNextFileW(find.Get(), &data));
}

Tree ReadTree(const std::wstring& folder) {
    Tree tree;
    CollectTree(folder, std::wstring(), tree);
    return tree;
}

void ExpectTree(const Tree& expected, const Tree& actual) {
    for (const auto& [path, bytes] : expected) {
        auto found = actual.find(path);
        if (found == actual.end()) {
            ADD_FAILURE() << "missing: " << Narrow(path);
        } else {
            EXPECT_TRUE(found->second == bytes) << "content differs: " << Narrow(path);
        }
    }
    for (const auto& item : actual) {
        EXPECT_TRUE(expected.count(item.first)) << "not expected: " << Narrow(item.first);
    }
}

Tree FilesOnly(const Tree& tree) {
    Tree files;
    for (const auto& item : tree) {
        if (item.first.back() != L'\\') files.insert(item);
    }
    return files;
}

// What the package archive and the application-files archive decode to,
// with the plain entry of the files group.
Tree PackageAndFilesTree() {
    return {
        {L"A9300AA\\", {}},
        {L"A9300AA\\product.msi", SourceData(L"package\\product.msi")},
        {L"A9300AA\\docs\\", {}},
        {L"A9300AA\\docs\\license.txt", SourceData(L"package\\docs\\license.txt")},
        {L"A9300AA\\readme.txt", SourceData(L"appfiles\\readme.txt")},
        {L"A9300AA\\bin\\", {}},
        {L"A9300AA\\bin\\tool.cfg", SourceData(L"appfiles\\bin\\tool.cfg")},
        {L"notes.txt", Text("copied, not decoded")},
    };
}

struct ExtractRun {
    ProcessResult result;
    Tree tree;
    std::wstring log;
};

// "/extract" of a fixture into an existing folder; options go before it,
// since "/extract" ends the option parsing.
ExtractRun RunExtract(const std::wstring& variant, const std::wstring& options) {
    ScratchFolder scratch;
    const std::wstring target = scratch.File(L"target");
    const std::wstring log = scratch.File(L"setup.log");
    EXPECT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    ExtractRun run;
    run.result = RunProcess(BuildFile(L"fixtures\\payload\\archives-extract-" + variant + L".exe"),
                            L"/exelog \"" + log + L"\" " + options + L"/extract:\"" + target + L"\"", 60000);
    EXPECT_TRUE(run.result.started);
    EXPECT_FALSE(run.result.timedOut);
    run.tree = ReadTree(target);
    run.log = ReadLog(log);
    return run;
}

const wchar_t kExtractionFailed[] = L"-An error occurred while extracting.\r\n";
const wchar_t kRefused[] = L"The decoder library refused the archive ";

}  // namespace

// Package archive (inverted head), files archive, prerequisite archives and a
// plain entry: each lands in its folder byte for byte, and neither the
// archives nor decoder.dll stay behind.
TEST(ExtractArchives, DecodesEveryArchiveIntoItsFolderAndRemovesTheDecoder) {
    const ExtractRun run = RunExtract(L"plain", L"");
    EXPECT_EQ(0u, run.result.exitCode);
    Tree expected = PackageAndFilesTree();
    expected[L"prereq\\"];
    expected[L"prereq\\redist\\"];
    expected[L"prereq\\redist\\setup.ini"] = Text("[Redist]\r\n");
    expected[L"tools\\"];
    expected[L"tools\\extra.txt"] = Text("extra");
    ExpectTree(expected, run.tree);
    EXPECT_EQ(0u, CountOf(run.log, kRefused)) << Narrow(run.log);
    EXPECT_NE(std::wstring::npos, run.log.find(L"-Code returned to Windows by setup:0\r\n")) << Narrow(run.log);
}

// The second of three archives is refused: the batch ends before the third
// is looked at and before anything is decoded or copied.
TEST(ExtractArchives, ARefusedArchiveEndsTheBatchBeforeAnythingIsWritten) {
    const ExtractRun run = RunExtract(L"refused", L"");
    EXPECT_EQ(1u, run.result.exitCode);
    ExpectTree({}, run.tree);
    EXPECT_EQ(1u, CountOf(run.log, kRefused)) << Narrow(run.log);
    EXPECT_NE(std::wstring::npos, run.log.find(std::wstring(kRefused) + L"A9300AA\\files.zip")) << Narrow(run.log);
    EXPECT_NE(std::wstring::npos, run.log.find(kExtractionFailed)) << Narrow(run.log);
    EXPECT_NE(std::wstring::npos, run.log.find(L"-Code returned to Windows by setup:1\r\n")) << Narrow(run.log);
}

// A package encrypted with WinZip AES-256 (payload flag 0x1000).
TEST(ExtractArchives, AnEncryptedPackageNeedsTheRightPassword) {
    const std::wstring missing =
        WFormat(L"%sA9300AA\\product.zip (%d)", kRefused, static_cast<int>(DecoderInitResult::kPasswordMissing));
    struct Case {
        const wchar_t* options;
        DWORD exitCode;
        bool extracted;
        bool wrongPassword;
        std::wstring logged;
    } cases[] = {
        {L"/aespassword SECRET ", 0, true, false, L"-Code returned to Windows by setup:0\r\n"},
        {L"/aespassword:SECRET ", 0, true, false, L"-Code returned to Windows by setup:0\r\n"},
        {L"", 1, false, false, missing},
        {L"/aespassword WRONG ", 1, false, true, kExtractionFailed},
        {L"/aespassword secret ", 1, false, true, kExtractionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.options));
        const ExtractRun run = RunExtract(L"aes", c.options);
        EXPECT_EQ(c.exitCode, run.result.exitCode);
        const Tree expected = c.extracted ? PackageAndFilesTree() : Tree();
        if (c.wrongPassword) {
            // Usually the password's 2-byte verifier refuses the archive. For
            // one salt in 65536 it passes, and the member's authentication
            // code stops the decoding after the archive's folders were made:
            // no file may be left, a folder may.
            ExpectTree(FilesOnly(expected), FilesOnly(run.tree));
        } else {
            ExpectTree(expected, run.tree);
        }
        EXPECT_NE(std::wstring::npos, run.log.find(c.logged)) << Narrow(run.log);
    }
}
