// The Binary file cache end to end: the test program runs itself as a child
// that opens a real package, extracts its streams and checks the answers;
// the parent then checks that the child's folder went with it.
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "platform/core/TempFolder.h"
#include "stubs/setup/nativeui/UiState.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include "tests/support/nativeui/UiTestPackage.h"
#include "tests/support/ScratchFolder.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <set>

namespace {

// The child inherits this variable from the parent's environment. Only whether it is set counts,
// since the child test looks at the length returned and not at the text.
const wchar_t kChildVariable[] = L"TW_BINARY_CACHE_CHILD";

// Byte i is (i * 7 + seed) % 251, so seed 1 gives 1, 8, 15 and so on. The run repeats every 251
// bytes, which fits no power-of-two block size, so a block written twice or out of place shows in
// a comparison. The seeds used here differ at every position.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

// Rebuilds the folder name from a process id alone, because the parent has no other way to learn
// where its child wrote. The separator is added only when the temp path lacks one.
std::wstring BinaryFolderOf(DWORD processId) {
    std::wstring folder = GetSystemTempPath();
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder + L"TW_EXTUI_BIN_" + std::to_wstring(processId);
}

// A missing folder gives an empty set, the same as an empty folder. Names keep their case and
// compare by it, so "Logo" and "logo" stay distinct here even though the file system treats them
// as one.
std::set<std::wstring> FilesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data = {};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// UINT64_MAX stands for "no such file", which keeps a missing file apart from one of zero bytes.
uint64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A file that cannot be opened gives an empty vector, and a short read gives only the bytes read,
// so either fails a comparison with a non-empty pattern.
std::vector<uint8_t> Contents(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(static_cast<size_t>(GetFileSize(file, nullptr)));
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

}  // namespace

// Device names are refused in any case and with an extension, but only as whole names: COM1 is
// refused, while COM10 and CONSOLE pass.
TEST(BinaryFileCache, NamesThatMayBecomeFileNames) {
    struct {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"Logo", true},   {L"banner.bmp", true}, {L"_x", true},     {L"", false},       {L"../x", false},
        {L"..\\x", false}, {L"a b", false},       {L"C:x", false},   {L"CON", false},    {L"con", false},
        {L"Nul", false},   {L"PRN", false},       {L"AUX", false},   {L"COM1", false},   {L"lpt9", false},
        {L"NUL.txt", false}, {L"COM0", true},     {L"COM10", true},  {L"CONSOLE", true}, {L"LPT", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.safe, BinaryFileCache::IsSafeFileName(c.name)) << testing::PrintToString(c.name);
}

TEST(BinaryFileCache, StreamsBecomeFilesAndTheFolderGoesWithTheProcess) {
    wchar_t program[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, program, MAX_PATH));
    // The quotes keep a program path with spaces in one piece. The filter matches the child's
    // suite only, so the child does not run this test and start a child of its own.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=BinaryFileCacheChild.* --gtest_color=no";
    ASSERT_TRUE(SetEnvironmentVariableW(kChildVariable, L"1"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    const BOOL started = CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &child);
    // Removed before the start is checked, so that even a failed start leaves the child test
    // skipped in this process.
    SetEnvironmentVariableW(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    CloseHandle(child.hThread);
    const DWORD waited = WaitForSingleObject(child.hProcess, 120000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    // Starts as a failure, so an exit code that cannot be read does not pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hProcess);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the child did not end";
    EXPECT_EQ(0u, exitCode) << "the child's checks failed (its output is above)";

    const std::wstring folder = BinaryFolderOf(child.dwProcessId);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str())) << "left behind: folder of the child";
}

// The child's half; skipped in an ordinary run.
TEST(BinaryFileCacheChild, ExtractsAtStartAndOnDemand) {
    wchar_t flag[4] = {};
    if (GetEnvironmentVariableW(kChildVariable, flag, 4) == 0) GTEST_SKIP() << "runs as the child of the test above";

    UiTestPackage package;
    // The two sizes sit on either side of the start limit: 512000 is still extracted at start,
    // 512001 waits until it is asked for.
    const std::vector<uint8_t> exact = Pattern(512000, 1);
    const std::vector<uint8_t> larger = Pattern(512001, 2);
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"Exact", UiValue::MakeStream(exact)}));
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"Larger", UiValue::MakeStream(larger)}));
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"Tiny", UiValue::MakeStream({1, 2, 3})}));
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"Cut", UiValue::MakeStream(Pattern(1000, 3))}));
    // Names that must not become files.
    for (const wchar_t* name : {L"CON", L"lpt3", L"with space", L"a..b"})
        ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {name, UiValue::MakeStream({9, 9, 9})}));
    // Two names, one file name.
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"Logo", UiValue::MakeStream(Pattern(10, 4))}));
    ASSERT_TRUE(package.Insert(L"Binary", {L"Name", L"Data"}, {L"logo", UiValue::MakeStream(Pattern(20, 5))}));
    ASSERT_TRUE(package.Open());

    ForwardingDbSupport db(package.Db());
    db.cutStreams = {L"Cut"};
    UiState state;
    state.binaryDbSupport = &db;
    SetUiState(state);

    const std::wstring folder = BinaryFolderOf(GetCurrentProcessId());
    ASSERT_TRUE(ExtractBinaryFilesAtStart());
    // The parent's final check relies on this: if the cache used another folder name, the parent
    // would find nothing at its own guess and pass for the wrong reason.
    EXPECT_EQ(folder, BinaryFileCache::Instance().GetFolder());
    EXPECT_EQ(1, db.queryBinaryCalls);

    // At most 512000 bytes at start; Cut was written short and is gone; of
    // Logo and logo the first one read owns the file name.
    std::set<std::wstring> files = FilesIn(folder);
    // The test does not assume which twin the query returns first; it takes the owner out and
    // compares the rest.
    const bool upperFirst = files.count(L"Logo") != 0;
    files.erase(upperFirst ? L"Logo" : L"logo");
    EXPECT_EQ((std::set<std::wstring>{L"Exact", L"Tiny"}), files);
    EXPECT_EQ(exact, Contents(folder + L"\\Exact"));

    // Already extracted at start, so the path comes back without another query.
    EXPECT_EQ(folder + L"\\Exact", GetBinaryFilePath(L"Exact"));
    EXPECT_EQ(1, db.queryBinaryCalls);

    EXPECT_EQ(UINT64_MAX, SizeOf(folder + L"\\Larger"));
    EXPECT_EQ(folder + L"\\Larger", GetBinaryFilePath(L"Larger"));
    EXPECT_EQ(2, db.queryBinaryCalls);
    EXPECT_EQ(512001u, SizeOf(folder + L"\\Larger"));
    EXPECT_EQ(larger, Contents(folder + L"\\Larger"));
    EXPECT_EQ(folder + L"\\Larger", GetBinaryFilePath(L"Larger"));
    EXPECT_EQ(2, db.queryBinaryCalls);  // the second ask queries nothing

    for (const wchar_t* name : {L"../x", L"", L"CON", L"lpt3", L"with space", L"NUL.txt", L"..\\Exact"})
        EXPECT_EQ(L"", GetBinaryFilePath(name)) << testing::PrintToString(name);
    EXPECT_EQ(2, db.queryBinaryCalls);  // refused before any query

    // A file that stops short is deleted, not answered, and asked for again.
    EXPECT_EQ(L"", GetBinaryFilePath(L"Cut"));
    EXPECT_EQ(3, db.queryBinaryCalls);
    EXPECT_EQ(UINT64_MAX, SizeOf(folder + L"\\Cut"));
    // A missing name is not remembered: both asks query, taking the count from 3 to 5.
    EXPECT_EQ(L"", GetBinaryFilePath(L"Missing"));
    EXPECT_EQ(L"", GetBinaryFilePath(L"Missing"));
    EXPECT_EQ(5, db.queryBinaryCalls);
    EXPECT_EQ(L"", GetBinaryFilePath(L"a..b"));  // the table reader takes no ".." into a path

    // The case twin gets no file of its own and does not overwrite the
    // other's.
    const wchar_t* owner = upperFirst ? L"Logo" : L"logo";
    const wchar_t* twin = upperFirst ? L"logo" : L"Logo";
    EXPECT_EQ(folder + L"\\" + owner, GetBinaryFilePath(owner));
    EXPECT_EQ(L"", GetBinaryFilePath(twin));
    // The twins differ in length and seed, so the contents show whose stream the file holds: 10
    // bytes from seed 4 for Logo, 20 from seed 5 for logo.
    EXPECT_EQ(Pattern(upperFirst ? 10 : 20, upperFirst ? 4 : 5), Contents(folder + L"\\" + owner));

    ClearUiState();
    EXPECT_EQ(L"", GetBinaryFilePath(L"Tiny2"));  // no database support outside a run
    EXPECT_EQ(folder + L"\\Tiny", GetBinaryFilePath(L"Tiny"));  // what was extracted stays
}
