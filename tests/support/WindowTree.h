#pragma once
// Inspection of windows of any process on the test display: what a user would
// see of a top-level window and its children, read through calls that work
// across processes (WM_GETTEXT is sent with a time-out, everything else is
// read from the window manager's state).
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// One window as read at one moment. Rectangles are in screen coordinates;
// rectInParent is the window rectangle in its parent's client coordinates
// (for a top-level window: the same as windowRect).
struct WindowInfo {
    HWND handle = nullptr;
    std::wstring className;
    std::wstring text;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT windowRect = {};
    RECT clientRect = {};
    RECT rectInParent = {};
    HWND owner = nullptr;
    HWND parent = nullptr;
    bool visible = false;  // IsWindowVisible: the window and all its parents
    bool enabled = false;
    DWORD processId = 0;
    DWORD threadId = 0;
    std::vector<WindowInfo> children;  // direct children, in Z order (top first)

    int ClientWidth() const { return clientRect.right - clientRect.left; }
    int ClientHeight() const { return clientRect.bottom - clientRect.top; }
};

class WindowTree {
public:
    // The window's own values, without children; handle null when the window
    // is gone.
    static WindowInfo Describe(HWND window);
    // The window with its whole subtree.
    static WindowInfo Capture(HWND window);
    // Direct children of parent in Z order (top first).
    static std::vector<HWND> Children(HWND parent);
    // Top-level windows in Z order (top first); processId 0 takes every process.
    static std::vector<HWND> TopLevel(DWORD processId = 0);
    // The first top-level window that matches; an empty class or title matches
    // any, processId 0 any process. Null when there is none.
    static HWND Find(const std::wstring& className, const std::wstring& title, DWORD processId = 0,
                     bool visibleOnly = true);
    // The first top-level window for which match answers true.
    static HWND FindIf(const std::function<bool(const WindowInfo&)>& match, DWORD processId = 0);
    // The keyboard focus and the active window of the thread that owns window
    // (GetGUIThreadInfo), null when it has none or the thread is gone.
    static HWND FocusOf(HWND window);
    static HWND ActiveOf(HWND window);
    // The subtree as indented lines (class, text, id, styles, rectangles,
    // owner, states), for failure messages.
    static std::wstring ToText(const WindowInfo& info);
    // Every top-level window of processId (0: all) with its subtree as text.
    static std::wstring DumpTopLevel(DWORD processId = 0);
    // ASCII form of a text for GoogleTest messages.
    static std::string Narrow(const std::wstring& text);
};
