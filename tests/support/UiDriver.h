#pragma once
// Drives windows of any process on the test display as a user would: keys
// and mouse clicks through SendInput (they reach the foreground window's
// focus, as real input does), waits for windows and conditions, and PNG shots
// of what the screen shows under <build>\ui-shots.
#include <windows.h>
#include <functional>
#include <initializer_list>
#include <string>

class UiDriver {
public:
    // Makes window's top-level window the foreground window and waits up to
    // timeoutMs until it is. False when it did not become foreground.
    static bool Activate(HWND window, DWORD timeoutMs = 2000);

    // One key pressed and released (virtual-key code).
    static bool PressKey(WORD virtualKey);
    // Keys pressed in order and released in reverse order (a chord such as
    // {VK_MENU, 'N'}).
    static bool PressChord(std::initializer_list<WORD> keys);
    static bool Tab() { return PressKey(VK_TAB); }
    static bool Enter() { return PressKey(VK_RETURN); }
    static bool Escape() { return PressKey(VK_ESCAPE); }
    // Alt with the letter's key ('N' for Alt+N).
    static bool AltLetter(wchar_t letter);

    // Moves the cursor to a screen point (absolute SendInput).
    static bool MoveTo(POINT screen);
    // A left click at a screen point.
    static bool ClickAt(POINT screen);
    // A left click at the centre of window's window rectangle.
    static bool ClickCentre(HWND window);

    // Waits until done() holds, checking every stepMs and serving messages sent
    // to this thread's windows meanwhile. Answers done() at the end.
    static bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 15);
    // Waits until find() answers a window; that window, or null at the time-out.
    static HWND WaitForWindow(const std::function<HWND()>& find, DWORD timeoutMs);
    // Waits until window no longer exists.
    static bool WaitForGone(HWND window, DWORD timeoutMs);

    // The screen pixel at a point (0x00BBGGRR), CLR_INVALID when unreadable.
    static COLORREF PixelAt(POINT screen);
    // The screen under window's window rectangle as <build>\ui-shots\<name>.png
    // (name may hold a subfolder such as L"reference\\welcome"); the path
    // written, empty when it failed.
    static std::wstring SaveShot(HWND window, const std::wstring& name);
    // The folder <build>\ui-shots (created), empty without a build folder.
    static std::wstring ShotFolder();
};
