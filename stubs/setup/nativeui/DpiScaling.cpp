/*
 * Scales pixel sizes by a DPI's ratio to 96, taking the screen's DPI unless one is given.
 */
#include "stubs/setup/nativeui/DpiScaling.h"

#include "stubs/setup/nativeui/NativeUiSeams.h"

namespace {
constexpr int kDesignDpi = 96;
}  // namespace

int ScaleForDpi(int value) { return ScaleForDpi(value, GetNativeUiSeams().screenDpi()); }

int ScaleForDpi(int value, int dpi) {
    // Exactly unchanged at 96: the + 0.5 rounding would move negative values.
    if (dpi == kDesignDpi)
        return value;
    // 10 at 120 DPI is 12.5 + 0.5 = 13; the cast cuts toward zero, so -10 at 144 is -14.
    return static_cast<int>(static_cast<double>(value) * dpi / kDesignDpi + 0.5);
}

bool ScaleSizeForDpi(int& width, int& height) {
    const int dpi = GetNativeUiSeams().screenDpi();
    if (dpi == kDesignDpi)
        return false;
    width = ScaleForDpi(width, dpi);
    height = ScaleForDpi(height, dpi);
    return true;
}
