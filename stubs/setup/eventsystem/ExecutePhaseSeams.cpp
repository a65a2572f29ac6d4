/*
 * Fills the process-wide table of process-start calls with the real functions on first use and
 * hands out a reference to it.
 */
#include "stubs/setup/eventsystem/ExecutePhaseSeams.h"

#include "platform/core/OsVersion.h"
#include "platform/core/PathUtil.h"

namespace {

std::wstring OwnExecutable() { return PathUtil::ToLongPathForm(PathUtil::GetModulePath()); }

bool VistaOrLater() { return IsWindowsVistaOrLater(); }

}  // namespace

ExecutePhaseSeams RealExecutePhaseSeams() {
    // The values are matched to the struct's fields by position, so both must keep the same order.
    return ExecutePhaseSeams{&OwnExecutable, &CreateProcessW, &ShellExecuteExW, &VistaOrLater};
}

ExecutePhaseSeams& GetExecutePhaseSeams() {
    static ExecutePhaseSeams seams = RealExecutePhaseSeams();
    return seams;
}
