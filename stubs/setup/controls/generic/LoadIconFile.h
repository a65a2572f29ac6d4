#pragma once
// The icon loader of the Icon control and the icon buttons.
#include "platform/core/GdiHolders.h"
#include <windows.h>
#include <cstdint>
#include <string>

// Empties icon and the out sizes, then loads the icon file at path
// (LoadImageW, LR_LOADFROMFILE) at a size from the attributes: IconSize16
// (0x200000) and IconSize32 (0x400000) together 48 x 48, IconSize32 alone
// 32 x 32, IconSize16 alone 16 x 16; with neither, each side the largest of
// 256, 128, 64, 48, 32, 16 that fits the window's side (GetWindowRect), or 0
// (the file's own size) when even 16 does not. True with the icon in the
// holder and the requested width and height in the out sizes; false leaves
// the holder empty.
bool LoadIconFile(ScopedIcon& icon, const std::wstring& path, int32_t attributes, HWND window, int& width,
                  int& height);
