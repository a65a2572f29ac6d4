/*
 * Supplies the real system calls behind a process-wide table of function pointers, and the guard
 * that swaps that table for a scope. Callers reach a call through GetNativeUiSeams, so a swapped
 * table takes effect at their next lookup. The uxtheme and dwmapi functions are looked up by name
 * at each call, and a missing one gives false or E_NOTIMPL instead of a load failure. The guard
 * changes the table first and then drops the remembered facts, both on entry and on exit.
 */
#include "stubs/setup/nativeui/NativeUiSeams.h"

#include "platform/core/AdminRightsTest.h"
#include "platform/core/Holders.h"
#include "platform/core/OsVersion.h"
#include "platform/core/SystemLibrary.h"
#include "stubs/setup/nativeui/ThemeSupport.h"

namespace {

// QueryPerformanceCounter: GetTickCount steps by 10 to 16 ms, too coarse for
// GIF delays of 10 ms.
ULONGLONG RealMilliseconds() {
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER counter = {};
    // The frequency test also keeps the divisions below from dividing by zero.
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 || !QueryPerformanceCounter(&counter))
        return GetTickCount();
    const ULONGLONG ticks = static_cast<ULONGLONG>(counter.QuadPart);
    const ULONGLONG perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
    // Whole seconds and the remainder are scaled separately, because ticks * 1000 could overflow
    // on a large counter. With 25,000,000 ticks at 10,000,000 per second: 2 * 1000 + 5,000,000 *
    // 1000 / 10,000,000 = 2500 ms.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

int RealScreenDpi() {
    HDC screen = GetDC(nullptr);
    if (!screen)
        return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

bool RealHighContrastOn() {
    // The structure's size must be filled in before the call, or the query fails and the answer is
    // false.
    HIGHCONTRASTW contrast = {sizeof(contrast)};
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

bool RealHasAdminRights() { return AdminRightsTest().HasAdminRights(); }

bool RealUxThemeLoads() { return LibraryHandle(LoadSystemLibrary(L"uxtheme.dll")).IsValid(); }

bool RealWindowsVistaOrLater() { return IsWindowsVistaOrLater(); }

bool RealWindows7OrLater() { return IsWindows7OrLater(); }

HRESULT RealCreateTaskbarList(ITaskbarList3** list) {
    *list = nullptr;
    // Needs COM initialized on the calling thread; otherwise this fails and *list stays null.
    return CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                            reinterpret_cast<void**>(list));
}

bool RealCompositionEnabled() {
    using IsEnabledFunction = HRESULT(WINAPI*)(BOOL*);
    // The holder must outlive the call below, since the function's code is in the library it keeps
    // loaded.
    LibraryHandle dwm(LoadSystemLibrary(L"dwmapi.dll"));
    auto isEnabled = dwm.GetFunction<IsEnabledFunction>("DwmIsCompositionEnabled");
    BOOL enabled = FALSE;
    return isEnabled && SUCCEEDED(isEnabled(&enabled)) && enabled;
}

HRESULT RealExtendFrameIntoClientArea(HWND window, const MARGINS* margins) {
    using ExtendFunction = HRESULT(WINAPI*)(HWND, const MARGINS*);
    LibraryHandle dwm(LoadSystemLibrary(L"dwmapi.dll"));
    auto extend = dwm.GetFunction<ExtendFunction>("DwmExtendFrameIntoClientArea");
    return extend ? extend(window, margins) : E_NOTIMPL;
}

// Filled by a run-time initializer, so another file's static initializer may still find null
// pointers here.
NativeUiSeams g_seams = RealNativeUiSeams();

}  // namespace

HRESULT RealSetWindowThemeAttribute(HWND window, WINDOWTHEMEATTRIBUTETYPE type, void* attribute, DWORD size) {
    using SetFunction = HRESULT(WINAPI*)(HWND, WINDOWTHEMEATTRIBUTETYPE, void*, DWORD);
    LibraryHandle theme(LoadSystemLibrary(L"uxtheme.dll"));
    auto set = theme.GetFunction<SetFunction>("SetWindowThemeAttribute");
    return set ? set(window, type, attribute, size) : E_NOTIMPL;
}

HRESULT RealDwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    using SetFunction = HRESULT(WINAPI*)(HWND, DWORD, const void*, DWORD);
    LibraryHandle dwm(LoadSystemLibrary(L"dwmapi.dll"));
    auto set = dwm.GetFunction<SetFunction>("DwmSetWindowAttribute");
    return set ? set(window, attribute, value, size) : E_NOTIMPL;
}

NativeUiSeams& GetNativeUiSeams() { return g_seams; }

NativeUiSeams RealNativeUiSeams() {
    NativeUiSeams seams;
    seams.milliseconds = &RealMilliseconds;
    seams.screenDpi = &RealScreenDpi;
    seams.highContrastOn = &RealHighContrastOn;
    seams.hasAdminRights = &RealHasAdminRights;
    seams.uxThemeLoads = &RealUxThemeLoads;
    seams.windowsVistaOrLater = &RealWindowsVistaOrLater;
    seams.windows7OrLater = &RealWindows7OrLater;
    seams.createTaskbarList = &RealCreateTaskbarList;
    seams.compositionEnabled = &RealCompositionEnabled;
    seams.extendFrameIntoClientArea = &RealExtendFrameIntoClientArea;
    seams.setWindowThemeAttribute = &RealSetWindowThemeAttribute;
    seams.dwmSetWindowAttribute = &RealDwmSetWindowAttribute;
    return seams;
}

// saved_ copies the table in force before it is overwritten, so nested guards unwind correctly
// when destroyed in reverse order.
ScopedNativeUiSeams::ScopedNativeUiSeams(const NativeUiSeams& seams) : saved_(g_seams) {
    g_seams = seams;
    ForgetProcessFacts();
}

ScopedNativeUiSeams::~ScopedNativeUiSeams() {
    g_seams = saved_;
    ForgetProcessFacts();
}
