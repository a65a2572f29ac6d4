/* Loads the library named on the command line by bare name, as a program
   without DLL-search hardening would; exits 0 when it loaded. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE a, HINSTANCE b, PWSTR cmd, int d) {
    (void)a; (void)b; (void)d;
    return LoadLibraryW(cmd) ? 0 : 1;
}
