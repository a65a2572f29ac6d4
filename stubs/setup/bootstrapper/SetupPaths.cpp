#include "stubs/setup/bootstrapper/SetupPaths.h"

#include "platform/core/PathUtil.h"

#include <mutex>

namespace {

// Reads and writes happen on the main thread in the run's order; the lock
// only keeps a stray reader on a worker thread from seeing a half-made copy.
std::mutex g_lock;
RcString g_setupFolder;
RcString g_resumeSetupPath;
RcString g_resumeCommandLine;

RcString ExecutableFolder() {
    std::wstring path = PathUtil::GetModulePath();
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? RcString() : RcString(path.substr(0, slash + 1));
}

}  // namespace

RcString GetSetupFolder() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_setupFolder.IsEmpty())
        g_setupFolder = ExecutableFolder();
    return g_setupFolder;
}

void SetSetupFolder(const RcString& folder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_setupFolder = folder;
}

RcString GetResumeSetupPath() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_resumeSetupPath;
}

void SetResumeSetupPath(const RcString& path) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_resumeSetupPath = path;
}

RcString GetResumeCommandLine() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_resumeCommandLine;
}

void SetResumeCommandLine(const RcString& commandLine) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_resumeCommandLine = commandLine;
}
