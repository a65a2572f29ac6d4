#pragma once
// Installer units: a length L from the package's tables is L * S / 12 pixels,
// S being MulDiv(16, the dialog's vertical dots per inch, 96). S is one value
// for the process, 16 until a dialog window sets it.
#include <windows.h>

// The current scale number S.
int GetInstallerUnitScale();
// Sets S (the dialog window does this when it initialises). Values below 1
// are ignored.
void SetInstallerUnitScale(int scale);
// S for a device context: MulDiv(16, LOGPIXELSY, 96); 16 without a context.
int InstallerUnitScaleForDc(HDC dc);

// The rectangle in installer units turned into pixels in place:
// left' = S*left/12, top' = S*top/12, right' = left' + (right-left)*S/12,
// bottom' = top' + (bottom-top)*S/12 (integer divisions).
void ScaleInstallerRect(RECT& rect);
// The same with a given scale.
void ScaleInstallerRect(RECT& rect, int scale);
