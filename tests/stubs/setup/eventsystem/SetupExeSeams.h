#pragma once
// The execute phase of an installation run inside a test program starts the
// built setup.exe: the test program itself is no execute process.
#include <string>

#include "stubs/setup/eventsystem/ExecutePhaseSeams.h"
#include "tests/support/TestPaths.h"

inline std::wstring BuiltSetupExe() { return BuildFile(L"setup.exe"); }

inline ExecutePhaseSeams SetupExeSeams() {
    ExecutePhaseSeams seams = RealExecutePhaseSeams();
    seams.executablePath = &BuiltSetupExe;
    return seams;
}
