/*
 * Injects keys and mouse clicks with SendInput, waits by polling, and copies screen pixels into
 * PNG files. Key calls build on PressChord and clicks on MoveTo; a chord or click goes out as one
 * SendInput batch. Keys land wherever the focus is, so Activate has to succeed before them. The
 * waits run through WaitUntil, which answers messages sent to the test thread between checks.
 */
#include "tests/support/UiDriver.h"
#include "platform/core/GdiHolders.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/TestPaths.h"
#include <vector>

namespace {

INPUT KeyInput(WORD virtualKey, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // The scan code is filled in as well, for targets that read it from the key message instead of
    // the virtual key.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool Send(std::vector<INPUT>& inputs) {
    // SendInput answers how many events it inserted; a smaller number means part of the batch was
    // refused.
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// Serves messages sent to this thread (a test thread may own windows that the
// process under test sends to) for up to ms.
void ServeFor(DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        // The unsigned difference stays right when the tick count wraps past zero.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return;
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_SENDMESSAGE) == WAIT_OBJECT_0) {
            MSG msg;
            // Peeking is what delivers pending sent messages to their window procedures.
            // PM_NOREMOVE and the QS_SENDMESSAGE filter leave posted messages in the queue.
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

void EnsureFolder(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

}  // namespace

bool UiDriver::Activate(HWND window, DWORD timeoutMs) {
    // window may be a control deep inside a dialog, but only its root can be the foreground
    // window.
    HWND top = GetAncestor(window, GA_ROOT);
    if (!top)
        return false;
    if (GetForegroundWindow() != top)
        SetForegroundWindow(top);
    // The polled state decides, not the result of SetForegroundWindow, because the switch may
    // complete later.
    return WaitUntil([top] { return GetForegroundWindow() == top; }, timeoutMs);
}

bool UiDriver::PressKey(WORD virtualKey) { return PressChord({virtualKey}); }

bool UiDriver::PressChord(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys)
        inputs.push_back(KeyInput(key, false));
    // Walks back from the end, so {VK_MENU, 'N'} becomes Alt down, N down, N up, Alt up, and the
    // modifier is held around the whole letter.
    for (auto it = keys.end(); it != keys.begin();) {
        --it;
        inputs.push_back(KeyInput(*it, true));
    }
    return Send(inputs);
}

bool UiDriver::AltLetter(wchar_t letter) {
    // Virtual-key codes of letters are their upper-case ASCII codes, so 'n' must become 'N' first.
    return PressChord({VK_MENU, static_cast<WORD>(towupper(letter))});
}

bool UiDriver::MoveTo(POINT screen) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0)
        return false;
    std::vector<INPUT> inputs(1);
    inputs[0].type = INPUT_MOUSE;
    // Normalised 0..65535 coordinates, rounded up so that they map back onto
    // the pixel itself.
    inputs[0].mi.dx = static_cast<LONG>((static_cast<LONGLONG>(screen.x) * 65536 + width - 1) / width);
    // With height 1080 and y 100 this gives 6069, and 6069 * 1080 / 65536 is 100 again; rounding
    // down would give 6068, which maps back to 99. The 64-bit product avoids overflow from
    // coordinate 32768 on.
    inputs[0].mi.dy = static_cast<LONG>((static_cast<LONGLONG>(screen.y) * 65536 + height - 1) / height);
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (!Send(inputs))
        return false;
    POINT now = {};
    if (GetCursorPos(&now) && (now.x != screen.x || now.y != screen.y))
        SetCursorPos(screen.x, screen.y);  // a rounding of the driver's own
    // Success is judged by where the cursor really is, so a point outside the screen, where the
    // cursor is clamped, answers false.
    return GetCursorPos(&now) && now.x == screen.x && now.y == screen.y;
}

bool UiDriver::ClickAt(POINT screen) {
    if (!MoveTo(screen))
        return false;
    std::vector<INPUT> inputs(2);
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return Send(inputs);
}

bool UiDriver::ClickCentre(HWND window) {
    RECT rect = {};
    if (!GetWindowRect(window, &rect))
        return false;
    // The click goes to whatever lies on top at that point, so the window must not be covered
    // there.
    return ClickAt(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

bool UiDriver::WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs) {
    const DWORD start = GetTickCount();
    // The condition is tested before the clock, so it is checked even with a time-out of 0.
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs)
            return done();
        ServeFor(stepMs);
    }
    return true;
}

HWND UiDriver::WaitForWindow(const std::function<HWND()>& find, DWORD timeoutMs) {
    HWND found = nullptr;
    // The lambda keeps the handle from the very call that ended the wait; after a time-out found
    // holds the null of the last call.
    WaitUntil([&] { return (found = find()) != nullptr; }, timeoutMs);
    return found;
}

bool UiDriver::WaitForGone(HWND window, DWORD timeoutMs) {
    return WaitUntil([window] { return !IsWindow(window); }, timeoutMs);
}

COLORREF UiDriver::PixelAt(POINT screen) {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return CLR_INVALID;
    const COLORREF color = GetPixel(dc, screen.x, screen.y);
    ReleaseDC(nullptr, dc);
    return color;
}

std::wstring UiDriver::ShotFolder() {
    const std::wstring build = BuildDir();
    if (build.empty())
        return std::wstring();
    const std::wstring folder = build + L"\\ui-shots";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring UiDriver::SaveShot(HWND window, const std::wstring& name) {
    const std::wstring folder = ShotFolder();
    RECT rect = {};
    if (folder.empty() || !GetWindowRect(window, &rect))
        return std::wstring();
    const std::wstring path = folder + L"\\" + name + L".png";
    // name may contain subfolders, so the path is cut at its last backslash and that folder is
    // created first.
    EnsureFolder(path.substr(0, path.rfind(L'\\')));
    // Copied from the screen: the window belongs to another process, and
    // WM_PRINT is not answered alike by every control under Wine.
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    ScopedBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap.Get());
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // The bitmap leaves the memory DC before it is saved, since GDI restricts the use of a bitmap
    // that is still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return SaveBitmapPngAs(bitmap.Get(), path) ? path : std::wstring();
}
