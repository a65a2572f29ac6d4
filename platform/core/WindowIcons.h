#pragma once
// The program's window icon on its own windows.
#include <windows.h>

// Icon 128 of module, large and small, as the window's icons. Nothing happens
// for an icon the module lacks.
void SetWindowIcons(HWND window, HMODULE module);
