/*
 * Turns an icon path and two attribute bits into a loaded icon and the size that was asked of
 * LoadImageW. The old results are cleared first and the sizes are written after the load succeeds,
 * so a false return leaves zero sizes.
 */
#include "stubs/setup/controls/generic/LoadIconFile.h"

namespace {

constexpr int32_t kIconSize16 = 0x200000;
constexpr int32_t kIconSize32 = 0x400000;

int LargestStandardSide(int available) {
    static const int kSides[] = {256, 128, 64, 48, 32, 16};
    for (int side : kSides) {
        if (side <= available)
            return side;
    }
    return 0;
}

}  // namespace

bool LoadIconFile(ScopedIcon& icon, const std::wstring& path, int32_t attributes, HWND window, int& width,
                  int& height) {
    icon.Reset();
    width = 0;
    height = 0;
    int wantWidth = 0;
    int wantHeight = 0;
    const bool size16 = (attributes & kIconSize16) != 0;
    const bool size32 = (attributes & kIconSize32) != 0;
    if (size16 && size32) {
        wantWidth = wantHeight = 48;
    } else if (size32) {
        wantWidth = wantHeight = 32;
    } else if (size16) {
        wantWidth = wantHeight = 16;
    } else {
        RECT rect = {};
        if (window)
            GetWindowRect(window, &rect);
        // A window of 100 x 40 asks for a 64 x 32 icon, as the sides are chosen separately. A null
        // window leaves rect zero, so both sides are 0.
        wantWidth = LargestStandardSide(rect.right - rect.left);
        wantHeight = LargestStandardSide(rect.bottom - rect.top);
    }
    if (path.empty())
        return false;
    HICON loaded = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, wantWidth, wantHeight, LR_LOADFROMFILE));
    if (!loaded)
        return false;
    icon.Reset(loaded);
    width = wantWidth;
    height = wantHeight;
    return true;
}
