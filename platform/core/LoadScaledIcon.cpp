#include "platform/core/LoadScaledIcon.h"

namespace {

using LoadIconMetricFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
constexpr int kMetricSmall = 0;  // LIM_SMALL
constexpr int kMetricLarge = 1;  // LIM_LARGE

}  // namespace

HICON LoadScaledIcon(HMODULE module, const wchar_t* name, bool smallIcon, UINT flags) {
    // The library the process has loaded already: under the program's manifest
    // that is the side-by-side version 6, which has LoadIconMetric; System32's
    // version 5 lacks it. Loading "comctl32.dll" by name here would also search
    // for it outside System32.
    return LoadScaledIconThrough(GetModuleHandleW(L"comctl32.dll"), module, name, smallIcon, flags);
}

HICON LoadScaledIconThrough(HMODULE commonControls, HMODULE module, const wchar_t* name, bool smallIcon, UINT flags) {
    if (commonControls) {
        const auto loadIconMetric = reinterpret_cast<LoadIconMetricFunction>(
            reinterpret_cast<void*>(GetProcAddress(commonControls, "LoadIconMetric")));
        HICON icon = nullptr;
        if (loadIconMetric && SUCCEEDED(loadIconMetric(module, name, smallIcon ? kMetricSmall : kMetricLarge, &icon)) &&
            icon)
            return icon;
    }
    const int width = GetSystemMetrics(smallIcon ? SM_CXSMICON : SM_CXICON);
    const int height = GetSystemMetrics(smallIcon ? SM_CYSMICON : SM_CYICON);
    return static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, width, height, flags));
}
