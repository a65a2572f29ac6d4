/*
 * Loads one icon resource at the system's large and small sizes and sends each to the window,
 * skipping a size that fails to load.
 */
#include "platform/core/WindowIcons.h"

namespace {

constexpr int kIconId = 128;

}  // namespace

HICON SetWindowIcons(HWND window, HMODULE module) {
    const auto load = [module](int widthMetric, int heightMetric) {
        return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                             GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                             LR_SHARED));
    };
    // Shared icons belong to the system: nothing to destroy.
    HICON large = load(SM_CXICON, SM_CYICON);
    if (large) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    // Tried even when the large icon is missing; its failure does not show in the return value.
    if (HICON small = load(SM_CXSMICON, SM_CYSMICON)) {
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    return large;
}
