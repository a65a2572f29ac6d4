/*
 * Checks path functions that work on text alone, such as trimming, splitting, joining and the
 * long-path form, and two that ask the system. The tables pin the special cases: the leading pair
 * of a server path, the long-path prefixes, and texts starting with '<' or '[' that are not
 * treated as paths. Several output arguments are filled with old content first, which shows
 * whether a function overwrites them or leaves them alone.
 */
#include "platform/core/PathUtil.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

struct PathCase {
    const wchar_t* input;
    const wchar_t* expected;
};

// An absolute drive path of exactly length characters.
std::wstring DrivePath(size_t length) {
    std::wstring path = L"C:\\";
    while (path.size() < length) path += (path.size() % 50 == 0) ? L'\\' : L'a';
    // Some lengths would end in a backslash, such as 251, where the last one is added at size 250;
    // the final 'z' prevents that.
    path.back() = L'z';
    return path;
}

TEST(PathUtil, TrimBackslashesKeepsOnlyALeadingPair) {
    // Trailing backslashes all go. A leading run of two or more before a name shrinks to the pair
    // that marks a server, a single leading one is dropped, and a text of backslashes becomes
    // empty.
    const PathCase cases[] = {
        {L"\\\\\\\\srv\\\\", L"\\\\srv"}, {L"C:\\dir\\\\\\", L"C:\\dir"}, {L"\\\\", L""},
        {L"\\\\\\", L""},                 {L"\\dir", L"dir"},             {L"\\", L""},
        {L"\\\\server", L"\\\\server"},   {L"", L""},                     {L"a\\b", L"a\\b"},
    };
    for (const PathCase& c : cases) {
        std::wstring path = c.input;
        PathUtil::TrimBackslashes(path);
        EXPECT_EQ(c.expected, path) << c.input;
    }
}

TEST(PathUtil, NormalizeRemovesLongFormAndBackslashes) {
    // The UNC form must get its server pair back: dropping just the four-character prefix would
    // leave "UNC\srv\share\x".
    const PathCase cases[] = {
        {L"\\\\?\\C:\\a\\", L"C:\\a"},
        {L"\\\\?\\UNC\\srv\\share\\x", L"\\\\srv\\share\\x"},
        {L"C:\\a", L"C:\\a"},
        {L"\\\\?\\", L""},
    };
    for (const PathCase& c : cases) EXPECT_EQ(c.expected, PathUtil::Normalize(c.input)) << c.input;
}

TEST(PathUtil, LongPathFormFromThreshold) {
    // The prefix starts at exactly 248 characters unless the second argument gives another
    // threshold, here 260.
    EXPECT_EQ(DrivePath(247), PathUtil::AddLongPathPrefix(DrivePath(247)));
    EXPECT_EQ(L"\\\\?\\" + DrivePath(248), PathUtil::AddLongPathPrefix(DrivePath(248)));
    EXPECT_EQ(DrivePath(259), PathUtil::AddLongPathPrefix(DrivePath(259), 260));
    EXPECT_EQ(L"\\\\?\\" + DrivePath(260), PathUtil::AddLongPathPrefix(DrivePath(260), 260));

    // Cutting the drive and its backslash leaves 297 characters without a root. The prefix turns
    // off resolving against the current folder, so such a path has to stay as it is.
    const std::wstring relative = DrivePath(300).substr(3);
    EXPECT_EQ(relative, PathUtil::AddLongPathPrefix(relative));
    const std::wstring prefixed = L"\\\\?\\" + DrivePath(300);
    EXPECT_EQ(prefixed, PathUtil::AddLongPathPrefix(prefixed));
    const std::wstring device = L"\\\\.\\pipe\\" + std::wstring(300, L'p');
    EXPECT_EQ(device, PathUtil::AddLongPathPrefix(device));

    // A server path swaps its leading pair for the UNC prefix, and Normalize has to undo that
    // exactly.
    const std::wstring unc = L"\\\\srv\\share\\" + std::wstring(290, L'u');
    const std::wstring longUnc = PathUtil::AddLongPathPrefix(unc);
    EXPECT_EQ(L"\\\\?\\UNC\\srv\\share\\" + std::wstring(290, L'u'), longUnc);
    EXPECT_EQ(unc, PathUtil::Normalize(longUnc));

    EXPECT_EQ(L"\\\\?\\C:\\x", PathUtil::ToLongPathForm(L"C:\\x"));
    EXPECT_EQ(L"x", PathUtil::ToLongPathForm(L"x"));
}

TEST(PathUtil, ParentAndFileName) {
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* name;
    };
    // A '>' ends the part before a file name but is no folder separator: "Binary>icon.ico" has no
    // parent, and in "a>b\c" the backslash decides.
    const Case cases[] = {
        {L"C:\\dir\\f.txt", L"C:\\dir", L"f.txt"},
        {L"C:\\dir", L"C:", L"dir"},
        {L"C:\\", L"C:", L""},
        {L"\\\\server\\share", L"\\\\server", L"share"},
        {L"\\\\server", L"", L"server"},
        {L"file", L"", L"file"},
        {L"\\file", L"", L"file"},
        {L"Binary>icon.ico", L"", L"icon.ico"},
        {L"a>b\\c", L"a>b", L"c"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.parent, PathUtil::GetParent(c.path)) << c.path;
        std::wstring parent = L"stale";
        PathUtil::ExtractParent(c.path, parent);
        EXPECT_EQ(c.parent, parent) << c.path;
        EXPECT_EQ(c.name, PathUtil::GetFileName(c.path)) << c.path;
        std::wstring name = L"stale";
        PathUtil::ExtractFileName(c.path, name);
        EXPECT_EQ(c.name, name) << c.path;
    }
}

TEST(PathUtil, ExtensionOnlyAfterLastBackslash) {
    struct Case {
        const wchar_t* path;
        const wchar_t* extension;
        const wchar_t* replaced;  // with "log"
    };
    // The dot is searched after the last backslash, so the one in "dir.x" starts no extension. A
    // bare final dot counts as one, and "file." becomes "file.log" without a doubled dot.
    const Case cases[] = {
        {L"a.b.c", L".c", L"a.b.log"},
        {L"dir.x\\file", L"", L"dir.x\\file.log"},
        {L"C:\\d\\a.tmp", L".tmp", L"C:\\d\\a.log"},
        {L"file.", L".", L"file.log"},
        {L"", L"", L".log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.extension, PathUtil::GetExtension(c.path)) << c.path;
        EXPECT_EQ(c.replaced, PathUtil::ReplaceExtension(c.path, L"log")) << c.path;
    }
    EXPECT_EQ(L".ext", PathUtil::ReplaceExtension(L"", L"ext"));
}

TEST(PathUtil, SplitLastAndSplitPath) {
    struct Case {
        const wchar_t* path;
        const wchar_t* head;
        const wchar_t* tail;
        std::vector<std::wstring> components;
    };
    // A leading pair stays with the server as one component. A final backslash gives an empty
    // tail, and SplitPath then returns no components at all, not the ones before it.
    const Case cases[] = {
        {L"C:\\a\\b", L"C:\\a", L"b", {L"C:", L"a", L"b"}},
        {L"\\\\server\\share\\x", L"\\\\server\\share", L"x", {L"\\\\server", L"share", L"x"}},
        {L"\\\\srv", L"", L"\\\\srv", {L"\\\\srv"}},
        {L"\\x", L"", L"\\x", {L"\\x"}},
        {L"name", L"", L"name", {L"name"}},
        {L"C:\\a\\", L"C:\\a", L"", {}},
        {L"", L"", L"", {}},
    };
    for (const Case& c : cases) {
        std::wstring head;
        std::wstring tail;
        PathUtil::SplitLast(c.path, head, tail);
        EXPECT_EQ(c.head, head) << c.path;
        EXPECT_EQ(c.tail, tail) << c.path;
        EXPECT_EQ(c.components, PathUtil::SplitPath(c.path)) << c.path;
        std::vector<std::wstring> list = {L"stale"};
        PathUtil::SplitPathInto(c.path, list);
        EXPECT_EQ(c.components, list) << c.path;
    }
}

TEST(PathUtil, MakeAbsoluteResolvesAgainstBase) {
    struct Case {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* expected;
    };
    // Absolute paths and texts starting with '<' or '[' come back unchanged. Surplus ".." parts
    // are dropped at the drive: three of them from "C:\a" still give "C:\x".
    const Case cases[] = {
        {L"sub\\..\\f.txt", L"C:\\base", L"C:\\base\\f.txt"},
        {L"f.txt", L"C:\\base\\", L"C:\\base\\f.txt"},
        {L"f.txt", L"C:\\", L"C:\\f.txt"},
        {L".\\a\\.\\b", L"\\\\srv\\share", L"\\\\srv\\share\\a\\b"},
        {L"..\\..\\..\\x", L"C:\\a", L"C:\\x"},
        {L"D:\\x", L"C:\\base", L"D:\\x"},
        {L"\\\\srv\\x", L"C:\\base", L"\\\\srv\\x"},
        {L"<x>", L"C:\\base", L"<x>"},
        {L"[|x]", L"C:\\base", L"[|x]"},
        {L"f", L"", L"f"},
        {L"", L"C:\\base", L""},
    };
    for (const Case& c : cases) {
        std::wstring path = c.path;
        PathUtil::MakeAbsolute(path, c.base);
        EXPECT_EQ(c.expected, path) << c.path << L" in " << c.base;
    }
}

TEST(PathUtil, PrependComponentsSkipsEmptyParts) {
    std::wstring path = L"x";
    // The list runs from the outermost folder inwards, and the empty part must not leave a double
    // backslash.
    PathUtil::PrependComponents(path, {L"C:", L"", L"base"});
    EXPECT_EQ(L"C:\\base\\x", path);
    path = L"[|prop]";
    PathUtil::PrependComponents(path, {L"C:", L"base"});
    EXPECT_EQ(L"[|prop]", path);
}

TEST(PathUtil, ResolveDotSegmentsNeverClimbsOverTheRoot) {
    // For a server path the root is the server, not the share: after "\\srv\share" the first ".."
    // removes the share and the second has nothing left to remove. Relative paths keep their dots.
    const PathCase cases[] = {
        {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
        {L"C:\\..\\x", L"C:\\x"},
        {L"\\\\srv\\share\\..\\..\\x", L"\\\\srv\\x"},
        {L"C:\\a\\\\b", L"C:\\a\\b"},
        {L"C:\\a\\", L"C:\\a"},
        {L"\\\\?\\C:\\..\\x", L"\\\\?\\C:\\x"},
        {L"\\\\?\\UNC\\srv\\share\\.\\x", L"\\\\?\\UNC\\srv\\share\\x"},
        {L"rel\\..\\x", L"rel\\..\\x"},
        {L"<C:\\..>", L"<C:\\..>"},
        {L"C", L"C"},
    };
    for (const PathCase& c : cases) {
        std::wstring path = c.input;
        PathUtil::ResolveDotSegments(path);
        EXPECT_EQ(c.expected, path) << c.input;
    }
}

TEST(PathUtil, GetModulePathNamesTheTestProgram) {
    const std::wstring path = PathUtil::GetModulePath();
    ASSERT_TRUE(PathUtil::IsAbsolute(path)) << path;
    EXPECT_EQ(0, lstrcmpiW(L"core_tests.exe", PathUtil::GetFileName(path).c_str())) << path;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

TEST(PathUtil, FindExistingAncestorSplitsOffTheMissingPart) {
    ScratchFolder scratch;
    std::wstring rest = L"untouched";
    // rest is written when something is missing; for an existing or empty path it keeps its old
    // text.
    EXPECT_EQ(scratch.Path(), PathUtil::FindExistingAncestor(scratch.Path(), rest));
    EXPECT_EQ(L"untouched", rest);
    EXPECT_EQ(L"", PathUtil::FindExistingAncestor(L"", rest));
    EXPECT_EQ(L"untouched", rest);

    EXPECT_EQ(scratch.Path(), PathUtil::FindExistingAncestor(scratch.File(L"new1\\new2"), rest));
    EXPECT_EQ(L"new1\\new2", rest);

    // Past 248 characters the existence test needs the long-path form.
    const std::wstring deep = scratch.File(std::wstring(200, L'd'));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    // Together with the joining backslash this adds 106 characters, which takes the full path well
    // past the limit, while deep itself is created without the prefix.
    const std::wstring missing = std::wstring(100, L'm') + L"\\leaf";
    EXPECT_EQ(deep, PathUtil::FindExistingAncestor(deep + L"\\" + missing, rest));
    EXPECT_EQ(missing, rest);
}

}  // namespace
