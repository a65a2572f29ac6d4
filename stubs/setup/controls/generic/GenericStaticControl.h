#pragma once
// The base of the controls over one STATIC window that take no input (Text,
// Line, VLine, Icon, Bitmap). Its Init is the plain NativeControl::Init (the
// Text control sends its font itself); the dialog never disables these
// controls with the others.
#include "stubs/setup/nativeui/StaticControlBase.h"
#include <windows.h>
#include <string>

class GenericStaticControl : public StaticControlBase {
public:
    GenericStaticControl(ControlHost* host, NativeControl* parent);

    void Init() override;
    bool StaysHidden() override { return false; }
    bool CanDisable() override { return false; }
    bool HasTooltip() override { return true; }
    bool HasText() override { return true; }

    // Creates a "STATIC" child of parent with the next identifier of the
    // process-wide counter (100 for the first window, never reused), the
    // text, styles and rectangle (null: the default place and size), gives
    // it the parent's font (WM_GETFONT) and subclasses it into this object.
    // The window, or null (nothing left behind) when the control has one
    // already or it cannot be made or subclassed. UI thread only.
    HWND CreateStaticWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style, DWORD exStyle);

    // The identifier the next static window gets.
    static UINT PeekNextControlId();
    // Starts the counter at 100 again. For the tests; the program never
    // calls it.
    static void RestartControlIds();

protected:
    // What the leaves' Create shares: style gets WS_CHILD, WS_CLIPSIBLINGS
    // and WS_CLIPCHILDREN, both styles go through AdjustCreateStyles, the
    // record's scaled rectangle is mapped from the parent control's window
    // to the dialog, and the window is made on the dialog window with
    // addedStyle set after the adjustment.
    HWND CreateStaticChild(const std::wstring& text, DWORD style, DWORD exStyle, DWORD addedStyle = 0);
};
