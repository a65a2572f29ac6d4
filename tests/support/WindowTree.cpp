/*
 * Reads windows of any process into WindowInfo values, and searches and prints them. Describe
 * reads one window, Capture adds the children by recursion, and ToText turns such a tree into
 * indented lines. Searches go through TopLevel, which follows the Z order, so the first match is
 * the topmost one. The windows may change or vanish between two calls, so a null handle in the
 * result has to be checked before the other fields are used.
 */
#include "tests/support/WindowTree.h"
#include <cstdio>

namespace {

// Walked with GetWindow rather than Enum*Windows: no callback boundary, and a
// window destroyed meanwhile only ends the walk early.
std::vector<HWND> Siblings(HWND first) {
    std::vector<HWND> windows;
    // The cap ends the walk even if windows reordered meanwhile lead it round in a circle.
    for (HWND w = first; w && windows.size() < 10000; w = GetWindow(w, GW_HWNDNEXT))
        windows.push_back(w);
    return windows;
}

std::wstring TextOf(HWND window) {
    // Sent with a time-out: a hung or busy target must not hang the test.
    DWORD_PTR length = 0;
    // When the length cannot be had, a guess of 1023 still gives WM_GETTEXT a buffer to fill.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length))
        length = 1023;
    std::vector<wchar_t> buffer(length + 2, L'\0');
    DWORD_PTR copied = 0;
    // WM_GETTEXT takes the buffer size in characters, terminating null included; the system
    // carries the text across the process boundary.
    if (SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                            SMTO_ABORTIFHUNG, 2000, &copied))
        return std::wstring(buffer.data());
    // Reads the caption kept by the window manager without sending a message, so it also answers
    // for a hung window.
    InternalGetWindowText(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::wstring(buffer.data());
}

std::wstring Hex(DWORD value) {
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
    return text;
}

std::wstring Rect(const RECT& r) {
    wchar_t text[96];
    swprintf(text, 96, L"(%ld,%ld %ldx%ld)", static_cast<long>(r.left), static_cast<long>(r.top),
             static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    return text;
}

void AppendText(const WindowInfo& info, int depth, std::wstring& out) {
    out.append(static_cast<size_t>(depth) * 2, L' ');
    wchar_t head[64];
    swprintf(head, 64, L"%p ", static_cast<void*>(info.handle));
    out += head;
    out += L"\"" + info.className + L"\" \"" + info.text + L"\" id " + std::to_wstring(info.id) + L" style " +
           Hex(info.style) + L" ex " + Hex(info.exStyle) + L" rect " + Rect(info.windowRect) + L" in parent " +
           Rect(info.rectInParent) + L" client " + Rect(info.clientRect);
    if (info.owner) {
        swprintf(head, 64, L" owner %p", static_cast<void*>(info.owner));
        out += head;
    }
    out += info.visible ? L" visible" : L" hidden";
    out += info.enabled ? L"" : L" disabled";
    out += L" pid " + std::to_wstring(info.processId) + L"\n";
    // Each child follows its parent's line, indented two more spaces per level.
    for (const WindowInfo& child : info.children)
        AppendText(child, depth + 1, out);
}

}  // namespace

WindowInfo WindowTree::Describe(HWND window) {
    WindowInfo info;
    // The returned value keeps its null handle, which is how callers recognise a window that is
    // gone.
    if (!window || !IsWindow(window))
        return info;
    info.handle = window;
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    info.className = className;
    info.text = TextOf(window);
    info.style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    info.exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    // Only a child window has an identifier here; for other windows the same slot holds the menu
    // handle.
    info.id = (info.style & WS_CHILD) ? static_cast<int>(GetWindowLongPtrW(window, GWLP_ID)) : 0;
    GetWindowRect(window, &info.windowRect);
    RECT client = {};
    GetClientRect(window, &client);
    // GetClientRect starts at (0,0), so both corners are mapped to the screen: a 200x100 client
    // area whose origin is at (300,400) becomes (300,400)-(500,500).
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    info.clientRect = client;
    info.owner = GetWindow(window, GW_OWNER);
    // For a top-level window GA_PARENT would answer the desktop; null is stored instead, and
    // rectInParent then stays equal to windowRect.
    info.parent = (info.style & WS_CHILD) ? GetAncestor(window, GA_PARENT) : nullptr;
    info.rectInParent = info.windowRect;
    if (info.parent)
        MapWindowPoints(nullptr, info.parent, reinterpret_cast<POINT*>(&info.rectInParent), 2);
    info.visible = IsWindowVisible(window) != FALSE;
    info.enabled = IsWindowEnabled(window) != FALSE;
    info.threadId = GetWindowThreadProcessId(window, &info.processId);
    return info;
}

WindowInfo WindowTree::Capture(HWND window) {
    WindowInfo info = Describe(window);
    // A child destroyed after Children listed it stays in the result as an entry with a null
    // handle.
    if (info.handle)
        for (HWND child : Children(window))
            info.children.push_back(Capture(child));
    return info;
}

std::vector<HWND> WindowTree::Children(HWND parent) {
    return parent ? Siblings(GetWindow(parent, GW_CHILD)) : std::vector<HWND>();
}

std::vector<HWND> WindowTree::TopLevel(DWORD processId) {
    std::vector<HWND> result;
    // The desktop's first child is the topmost top-level window, and its siblings follow in Z
    // order.
    for (HWND w : Siblings(GetWindow(GetDesktopWindow(), GW_CHILD))) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (processId == 0 || process == processId)
            result.push_back(w);
    }
    return result;
}

HWND WindowTree::Find(const std::wstring& className, const std::wstring& title, DWORD processId, bool visibleOnly) {
    return FindIf(
        [&](const WindowInfo& info) {
            // Class and title are compared whole and case-sensitively.
            return (!visibleOnly || info.visible) && (className.empty() || info.className == className) &&
                   (title.empty() || info.text == title);
        },
        processId);
}

HWND WindowTree::FindIf(const std::function<bool(const WindowInfo&)>& match, DWORD processId) {
    for (HWND w : TopLevel(processId)) {
        // Describe fetches the text of each candidate even when match ignores it, so a busy window
        // can cost two time-outs of 2 s.
        const WindowInfo info = Describe(w);
        if (info.handle && match(info))
            return w;
    }
    return nullptr;
}

HWND WindowTree::FocusOf(HWND window) {
    GUITHREADINFO gui = {};
    // GetGUIThreadInfo fails unless cbSize is set beforehand.
    gui.cbSize = sizeof gui;
    // Thread 0 must not reach GetGUIThreadInfo, which would then report on the foreground thread
    // instead of failing.
    const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    return thread && GetGUIThreadInfo(thread, &gui) ? gui.hwndFocus : nullptr;
}

HWND WindowTree::ActiveOf(HWND window) {
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    // As in FocusOf, a null or dead window gives thread 0 and so a null answer.
    const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    return thread && GetGUIThreadInfo(thread, &gui) ? gui.hwndActive : nullptr;
}

std::wstring WindowTree::ToText(const WindowInfo& info) {
    std::wstring out;
    if (!info.handle)
        return L"(no window)\n";
    AppendText(info, 0, out);
    return out;
}

std::wstring WindowTree::DumpTopLevel(DWORD processId) {
    std::wstring out;
    for (HWND w : TopLevel(processId)) {
        const WindowInfo info = Describe(w);
        // A dump of all processes leaves out hidden top-level windows to stay readable; a dump of
        // one process includes them.
        if (info.visible || processId != 0)
            out += ToText(Capture(w));
    }
    return out;
}

std::string WindowTree::Narrow(const std::wstring& text) {
    std::string out;
    // Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
    for (wchar_t ch : text)
        out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
}
