#pragma once
// Screenshots of test windows: the window's screen rectangle (frame
// included) as a 24-bit PNG under <build>/screenshots, for a person to look
// at. Also sets Wine's X11 option that draws captions without a window
// manager, for the whole test program (before its first window).
#include <windows.h>
#include <string>

// <build folder>\screenshots\<name>.png, the folder made when missing; empty
// when the build folder is unknown.
std::wstring ScreenshotPath(const std::wstring& name);

// Copies what the screen shows of window into a PNG file; false on failure.
bool SaveWindowShot(HWND window, const std::wstring& path);
