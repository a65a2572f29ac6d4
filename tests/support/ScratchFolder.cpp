/*
 * Gives tests a private folder and small file helpers; process id, tick count and a process-wide
 * counter together keep folder names apart.
 */
#include "tests/support/ScratchFolder.h"
#include "platform/core/FileUtil.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<unsigned> g_counter{0};
}  // namespace

ScratchFolder::ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"twtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(g_counter++);
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { FileUtil::DeleteFolderTree(path_.c_str()); }

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteTextFile(const std::wstring& path, const char* text) {
    // Binary mode keeps "\n" as one byte.
    FILE* file = _wfopen(path.c_str(), L"wb");
    // A fatal assertion leaves only this function; the calling test runs on.
    ASSERT_NE(nullptr, file) << testing::PrintToString(path);
    fputs(text, file);
    fclose(file);
}
