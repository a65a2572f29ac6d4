#pragma once
// PNG pictures of what a test drew, under <build>\screenshots, written through
// GDI+ loaded for the call (the core library does not link it).
#include <windows.h>
#include <string>

// Saves bitmap (not selected into any context) as <build>\screenshots\name.png.
// Returns the path written, empty when it failed.
std::wstring SaveBitmapPng(HBITMAP bitmap, const std::wstring& name);
// The same to a full path.
bool SaveBitmapPngAs(HBITMAP bitmap, const std::wstring& path);
// The client area of window as PrintWindow paints it, saved as above.
std::wstring SaveWindowPng(HWND window, const std::wstring& name);
