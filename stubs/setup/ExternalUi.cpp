// The program entry of setup.exe: the setup program and the external user
// interface for Windows Installer share it.
#include <windows.h>
#include "stubs/setup/ProgramEntry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    return RunProgram(commandLine ? commandLine : L"");
}
