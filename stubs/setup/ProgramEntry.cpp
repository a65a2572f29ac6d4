#include "stubs/setup/ProgramEntry.h"

int RunProgram(const wchar_t* commandLine) {
    (void)commandLine;
    return 0;
}
