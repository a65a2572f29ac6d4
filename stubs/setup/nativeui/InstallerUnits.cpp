/*
 * Converts rectangles from installer units to pixels with a process-wide scale derived from a
 * device context's DPI.
 */
#include "stubs/setup/nativeui/InstallerUnits.h"
#include <atomic>

namespace {

// Written by the UI thread when a dialog initialises; read by controls on
// any thread.
std::atomic<int> g_installerUnitScale{16};

}  // namespace

int GetInstallerUnitScale() { return g_installerUnitScale.load(); }

void SetInstallerUnitScale(int scale) {
    if (scale >= 1) g_installerUnitScale.store(scale);
}

int InstallerUnitScaleForDc(HDC dc) {
    if (!dc) return 16;
    return MulDiv(16, GetDeviceCaps(dc, LOGPIXELSY), 96);
}

void ScaleInstallerRect(RECT& rect) { ScaleInstallerRect(rect, GetInstallerUnitScale()); }

void ScaleInstallerRect(RECT& rect, int scale) {
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    // Position and size are scaled separately, so equal widths stay equal wherever they start: at
    // scale 20, 4 to 8 becomes 6 to 12, though 8 scaled alone gives 13.
    rect.left = scale * rect.left / 12;
    rect.top = scale * rect.top / 12;
    rect.right = rect.left + width * scale / 12;
    rect.bottom = rect.top + height * scale / 12;
}
