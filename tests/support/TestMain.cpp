#include "platform/core/ExceptionPresenter.h"
#include "platform/core/SilentCrashReportHook.h"
#include <gtest/gtest.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    // A test that fails must never wait on an error box or a crash dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    static SilentCrashReportHook silent;
    SetCrashReportHook(&silent);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
