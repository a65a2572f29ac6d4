#pragma once
// Window placement helpers of the setup's own dialogs.
#include <windows.h>

// Centres window on its visible, not minimised owner, or else on the work
// area of its monitor.
void CentreWindow(HWND window);
