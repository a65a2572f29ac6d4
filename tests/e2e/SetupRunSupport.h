#pragma once
// Helpers of the end-to-end tests that run the real setup.exe on payload
// fixtures of the build: fixture paths, the setup's and the installer's logs,
// the test package's product state and a scope that leaves neither the
// product nor the extraction folder behind.
#include "tests/support/ProcessRunner.h"
#include <windows.h>
#include <string>
#include <vector>

namespace setuprun {

// The product code of the package in tests/bootstrapper-fixtures/run.
extern const wchar_t kProductCode[];

// fixtures\payload\<name>.exe of the build.
std::wstring Fixture(const std::wstring& name);
// ASCII view of a text, for failure messages.
std::string Printable(const std::wstring& text);
// The setup log as text (UTF-16LE after its mark); empty when missing.
std::wstring ReadLog(const std::wstring& path);
// A file's bytes (the installer's log: Wine writes it in the ANSI code page);
// empty when missing.
std::string ReadNarrow(const std::wstring& path);
// Where the fixtures' settings put the extracted files: [TempFolder]tw-run-<id>\.
std::wstring ExtractionFolder(const std::wstring& id);
void RemoveTree(const std::wstring& folder);
std::wstring Msiexec();
bool IsInstalled();
// msiexec /i of a package of the build (a path below the build folder), quiet.
bool InstallPackage(const std::wstring& buildRelativePath);
void Uninstall();

// Uninstalls the product and removes the extraction folder on entry and exit.
class RunScope {
public:
    explicit RunScope(const std::wstring& id);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    const std::wstring& Folder() const { return folder_; }

private:
    std::wstring folder_;
};

// Polls for up to timeoutMs until done() holds.
template <typename Done>
bool WaitFor(Done done, DWORD timeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
        if (done()) return true;
        Sleep(100);
    }
    return done();
}

// Runs the setup (3 minutes at most), expecting it to start and end.
ProcessResult RunSetup(const std::wstring& exe, const std::wstring& args);
// Each line must appear after the one before it.
void ExpectInOrder(const std::wstring& log, const std::vector<std::wstring>& lines);

}  // namespace setuprun
