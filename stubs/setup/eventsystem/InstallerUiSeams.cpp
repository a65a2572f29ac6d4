/*
 * Fills a table with the real system calls and hands out one shared instance, created on first
 * use, which callers may overwrite through the reference.
 */
#include "stubs/setup/eventsystem/InstallerUiSeams.h"

#include <shellapi.h>
#include <ctime>

namespace {

int64_t RealCurrentTime() { return static_cast<int64_t>(_time64(nullptr)); }

}  // namespace

InstallerUiSeams RealInstallerUiSeams() {
    return InstallerUiSeams{&RealCurrentTime, &::Sleep, &::MessageBoxW, &::CreateProcessW, &::ShellExecuteW};
}

InstallerUiSeams& GetInstallerUiSeams() {
    static InstallerUiSeams seams = RealInstallerUiSeams();
    return seams;
}
