/* Holds a Wine session open during a test run: Wine's service processes then
   start once, detached from the output pipes of the tests. */
#include <windows.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
    (void)a; (void)b; (void)c; (void)d;
    Sleep(INFINITE);
    return 0;
}
