#pragma once
// The program's window icon on its own windows.
#include <windows.h>

// Icon 128 of module, large and small, as the window's icons. Returns the
// large icon, or null when the module lacks it (the window then keeps its big
// icon). Both icons are shared (LR_SHARED): the system owns them, nobody
// destroys them.
HICON SetWindowIcons(HWND window, HMODULE module);
