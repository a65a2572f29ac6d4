/*
 * Gives the setup tests their common ground: it runs processes, reads the logs they leave and
 * brings the machine back to a state without the product. RunScope ties this together by calling
 * Uninstall and RemoveTree when it is created and again when it is destroyed. The log readers
 * return an empty text on failure, so a missing log shows up in the test's own comparison.
 */
#include "tests/e2e/SetupRunSupport.h"

#include "platform/core/Holders.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <msi.h>
#include <shellapi.h>
#include <cstdint>

namespace setuprun {

const wchar_t kProductCode[] = L"{6C3F1D52-7A43-4E0B-9F0E-2D5B8C1A9E10}";

std::wstring Fixture(const std::wstring& name) { return BuildFile(L"fixtures\\payload\\" + name + L".exe"); }

std::string Printable(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring ReadLog(const std::wstring& path) {
    // Sharing for writing lets the log be opened while another process still has it open to write.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return std::wstring();
    const DWORD size = GetFileSize(file.Get(), nullptr);
    std::vector<uint8_t> bytes(size);
    DWORD read = 0;
    if (size < 2 || !ReadFile(file.Get(), bytes.data(), size, &read, nullptr) || read != size) return std::wstring();
    // Skips the two bytes of the mark and halves the rest: 12 bytes give 5 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

std::string ReadNarrow(const std::wstring& path) {
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string bytes(GetFileSize(file.Get(), nullptr), '\0');
    DWORD read = 0;
    if (bytes.empty() || !ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr))
        return std::string();
    bytes.resize(read);
    return bytes;
}

std::wstring ExtractionFolder(const std::wstring& id) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tw-run-" + id + L"\\";
}

void RemoveTree(const std::wstring& folder) {
    std::wstring from = folder;
    if (!from.empty() && from.back() == L'\\') from.pop_back();
    // SHFileOperationW takes a list of paths that ends with an empty one, hence the extra null
    // characters after the path.
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::wstring Msiexec() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\msiexec.exe";
}

bool IsInstalled() { return MsiQueryProductStateW(kProductCode) == INSTALLSTATE_DEFAULT; }

bool InstallPackage(const std::wstring& buildRelativePath) {
    const ProcessResult r = RunProcess(Msiexec(), L"/i \"" + BuildFile(buildRelativePath) + L"\" /qn", 120000);
    // The exit code alone isn't enough: the installer must also report the product as installed.
    return r.started && r.exitCode == 0 && IsInstalled();
}

void Uninstall() {
    if (IsInstalled()) RunProcess(Msiexec(), std::wstring(L"/x ") + kProductCode + L" /qn", 120000);
}

RunScope::RunScope(const std::wstring& id) : folder_(ExtractionFolder(id)) {
    Uninstall();
    RemoveTree(folder_);
}

RunScope::~RunScope() {
    Uninstall();
    RemoveTree(folder_);
}

ProcessResult RunSetup(const std::wstring& exe, const std::wstring& args) {
    ProcessResult r = RunProcess(exe, args, 180000);
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    return r;
}

void ExpectInOrder(const std::wstring& log, const std::vector<std::wstring>& lines) {
    size_t at = 0;
    for (const std::wstring& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(std::wstring::npos, found) << "missing or out of order: " << Printable(line) << "\nlog:\n"
                                             << Printable(log);
        // Searching on from behind the match means a line listed twice must also occur twice in
        // the log.
        at = found + line.size();
    }
}

}  // namespace setuprun
