#pragma once
// What the drawing helpers ask the system and a test must not depend on: the
// clock of the GIF player, the screen's DPI, the high-contrast and
// administrator-rights facts, uxtheme's presence, the Windows version tests,
// desktop composition, the non-client rendering calls and the taskbar
// interface. The table starts as the real calls; tests swap
// it with ScopedNativeUiSeams.
#include <windows.h>
#include <shobjidl.h>
#include <uxtheme.h>

// The real calls behind setWindowThemeAttribute and dwmSetWindowAttribute.
HRESULT RealSetWindowThemeAttribute(HWND window, WINDOWTHEMEATTRIBUTETYPE type, void* attribute, DWORD size);
HRESULT RealDwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);

struct NativeUiSeams {
    // A monotonic clock in milliseconds.
    ULONGLONG (*milliseconds)();
    // LOGPIXELSY of the screen.
    int (*screenDpi)();
    // SPI_GETHIGHCONTRAST answers HCF_HIGHCONTRASTON.
    bool (*highContrastOn)();
    // AdminRightsTest::HasAdminRights.
    bool (*hasAdminRights)();
    // "uxtheme.dll" loads from System32 (loaded and freed at once).
    bool (*uxThemeLoads)();
    bool (*windowsVistaOrLater)();
    bool (*windows7OrLater)();
    // CLSID_TaskbarList created in-process for ITaskbarList3; S_OK with a
    // reference in *list, else a failure and null.
    HRESULT (*createTaskbarList)(ITaskbarList3** list);
    // DwmIsCompositionEnabled answers TRUE; false without dwmapi.
    bool (*compositionEnabled)();
    // DwmExtendFrameIntoClientArea; its result, E_NOTIMPL without dwmapi.
    HRESULT (*extendFrameIntoClientArea)(HWND window, const MARGINS* margins);
    // The two members below start as the real calls in every table, so a
    // table a test fills member by member keeps them working.
    // SetWindowThemeAttribute; its result, E_NOTIMPL without uxtheme.
    HRESULT (*setWindowThemeAttribute)(HWND window, WINDOWTHEMEATTRIBUTETYPE type, void* attribute,
                                       DWORD size) = &RealSetWindowThemeAttribute;
    // DwmSetWindowAttribute; its result, E_NOTIMPL without dwmapi.
    HRESULT (*dwmSetWindowAttribute)(HWND window, DWORD attribute, const void* value,
                                     DWORD size) = &RealDwmSetWindowAttribute;
};

// The process-wide table.
NativeUiSeams& GetNativeUiSeams();
// The real calls.
NativeUiSeams RealNativeUiSeams();

// Installs a table for the scope and restores the previous one after it. The
// facts the process asks once (high contrast, administrator rights, uxtheme
// availability) are forgotten when the guard starts and when it ends, so they
// are asked again through the table in force.
class ScopedNativeUiSeams {
public:
    explicit ScopedNativeUiSeams(const NativeUiSeams& seams);
    ~ScopedNativeUiSeams();
    ScopedNativeUiSeams(const ScopedNativeUiSeams&) = delete;
    ScopedNativeUiSeams& operator=(const ScopedNativeUiSeams&) = delete;

private:
    NativeUiSeams saved_;
};
