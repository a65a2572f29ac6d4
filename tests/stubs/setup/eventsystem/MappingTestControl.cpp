/*
 * Gives the condition and mapping tests real windows to act on. The control logs a call and then
 * passes it to NativeControl, so a test can compare both the log and the state of the window. The
 * host supplies the parent window and has to be created before the control's Create, which asks
 * for its handle. PumpMessages and SaveWindowShot let a test settle the painting and keep a
 * picture.
 */
#include "tests/stubs/setup/eventsystem/MappingTestControl.h"

#include "platform/core/GdiHolders.h"
#include "platform/core/Holders.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "tests/support/PngSnapshot.h"
#include "tests/support/TestPaths.h"

namespace {

const wchar_t kHostClass[] = L"TwMappingTestHost";

}  // namespace

MappingTestControl::MappingTestControl(ControlHost* host, const std::wstring& dialog, const std::wstring& name,
                         const std::wstring& property)
    : NativeControl(host, nullptr), record(dialog, name, property) {
    // The base got a null record because the member is not yet constructed while the base
    // constructor runs.
    SetRecord(&record);
}

void MappingTestControl::Create() {
    DWORD style = WS_CHILD | SS_LEFT;
    DWORD exStyle = 0;
    // Bit 0x1 of the attributes is Visible; the record sets it by default.
    if (record.attributes & 0x1)
        style |= WS_VISIBLE;
    AdjustCreateStyles(style, exStyle);
    RECT rect;
    record.GetScaledRect(rect);
    HWND window = CreateWindowExW(exStyle, L"STATIC", record.text.c_str(), style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, GetHost()->GetWindow(), nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window)
        SubclassWindow(window);
}

void MappingTestControl::Show(bool show) {
    // Logged before the base acts, so that calls the base makes in turn come later in the list.
    calls.push_back(show ? L"Show" : L"Hide");
    NativeControl::Show(show);
}

void MappingTestControl::Enable(bool enable) {
    calls.push_back(enable ? L"Enable" : L"Disable");
    NativeControl::Enable(enable);
}

bool MappingTestControl::MakeDefault(bool takeFocus) {
    calls.push_back(takeFocus ? L"MakeDefault focus" : L"MakeDefault");
    return NativeControl::MakeDefault(takeFocus);
}

void MappingTestControl::Animate(bool forward) {
    calls.push_back(forward ? L"Animate forward" : L"Animate backward");
    NativeControl::Animate(forward);
}

void MappingTestControl::OnMappedEvent(const Event& event) {
    calls.push_back(L"Mapped " + std::to_wstring(event.Id) + L" " + event.Arg1);
    NativeControl::OnMappedEvent(event);
}

// Recorded only; unlike the other overrides it does not call the base.
void MappingTestControl::NoteControlEvent(const std::wstring& eventName) { calls.push_back(L"Note " + eventName); }

bool MappingTestControl::HasVisibleStyle() const {
    return (GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
}

std::wstring MappingTestControl::ReadWindowText() const {
    // Longer text is cut to 255 characters, and a failed read leaves the zeroed buffer, an empty
    // string.
    wchar_t text[256] = {};
    ::GetWindowTextW(GetHwnd(), text, 256);
    return text;
}

HWND MappingTestHost::CreateShown(const wchar_t* title) {
    const RECT rect = {40, 40, 400, 280};
    // A popup, not a captioned window: Wine counts a captioned window as
    // managed and, with no window manager under Xvfb, waits 2 s for the
    // withdrawal that hiding or destroying it asks for (measured).
    HWND window = Create(kHostClass, nullptr, rect, title, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN);
    if (window) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }
    return window;
}

// Destroys the window while the object that handles its messages still exists.
MappingTestHost::~MappingTestHost() { DestroyWindow(); }

void PumpMessages() {
    MSG message;
    // Peeking returns at once when the queue is empty, where GetMessageW would wait. The null
    // window takes in all windows of this thread.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::wstring SaveWindowShot(HWND window, const std::wstring& name) {
    std::wstring folder = BuildDir();
    if (folder.empty() || !window)
        return std::wstring();
    folder += L"\\screenshots";
    // The result is not needed: the call also fails when the folder exists, and a folder that is
    // really missing shows up when the file is saved.
    CreateDirectoryW(folder.c_str(), nullptr);
    // Paints window and children before returning, so the copy does not pick up outdated pixels.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessages();
    // Copied from the screen: WM_PRINT is not answered alike by every
    // control under Wine.
    RECT client = {};
    GetClientRect(window, &client);
    ClientDC source(window);
    // Made from the window's DC, as a bitmap compatible with a fresh memory DC would be
    // monochrome.
    ScopedBitmap bitmap(CreateCompatibleBitmap(source, client.right, client.bottom));
    {
        MemoryDC memory(source);
        // The block ends the selection before the bitmap is saved, since GDI does not read out the
        // bits of a bitmap reliably while it is selected into a DC.
        SelectGuard select(memory, bitmap.Get());
        BitBlt(memory, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    }
    const std::wstring path = folder + L"\\" + name + L".png";
    return SaveBitmapPngAs(bitmap.Get(), path) ? path : std::wstring();
}
