/*
 * The root is found by cutting the path from ScreenshotPath at its last screenshots folder, so
 * both picture folders share one parent, and that call creates the screenshots folder as well.
 */
#pragma once
// <build folder>\ui-shots\frames\<name>.png, the folders created.
#include "tests/support/nativeui/ImageTestSupport.h"
#include <windows.h>
#include <string>

inline std::wstring FramesShotPath(const wchar_t* name) {
    std::wstring path = ScreenshotPath(name);
    std::wstring root = path.substr(0, path.rfind(L"\\screenshots\\")) + L"\\ui-shots";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\frames").c_str(), nullptr);
    return root + L"\\frames\\" + name + L".png";
}
