#pragma once
// Pixel sizes made for 96 DPI scaled to the screen's DPI (LOGPIXELSY, asked
// through NativeUiSeams). Installer units have their own scale:
// InstallerUnits.h.

// value * dpi / 96 + 0.5, truncated; the value itself at 96 DPI.
int ScaleForDpi(int value);
// The same for a given dpi (ScaleForDpi uses the screen's).
int ScaleForDpi(int value, int dpi);
// Both scaled as ScaleForDpi and true; false (nothing changed) at 96 DPI.
bool ScaleSizeForDpi(int& width, int& height);
