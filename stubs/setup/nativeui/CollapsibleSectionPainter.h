#pragma once
// What a collapsible section asks of the painter of its group box: the header
// height, which windows it declines, whether the group box wants to be shown,
// and the group box's own messages. Without a painter a section has a header
// of 0, takes every window and agrees to every show.
#include <windows.h>

class CollapsibleSectionPainter {
public:
    virtual int GetHeaderHeight() = 0;
    // False: the window is not classified by the section (neither member nor
    // moved).
    virtual bool AcceptsWindow(HWND window) = 0;
    // False keeps the group box hidden when it would be shown.
    virtual bool WantsShown() = 0;
    // Told after every change of the section's state.
    virtual void OnStateChanged(bool expanded, bool visible) = 0;
    // The group box moved (its WINDOWPOS as received).
    virtual void OnPositionChanged(const WINDOWPOS& position) = 0;
    // WM_SIZE, WM_ENABLE, WM_SETTEXT and WM_PAINT of the group box; true when
    // taken, the answer in result.
    virtual bool OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

protected:
    ~CollapsibleSectionPainter() = default;
};
