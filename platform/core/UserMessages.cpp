/*
 * Shows errors and the free-space question to the user, and loads string resources. Each box goes
 * through ShowOwnedBox, which finds an owner window first. Calls for boxes, focus, debugger output
 * and free space are made through g_seams, so replacing that table redirects them together. The UI
 * flag decides whether a box may appear at all: without it an error goes to the debugger output
 * and the free-space question is answered with false.
 */
#include "platform/core/UserMessages.h"

#include "platform/core/Printf.h"
#include "platform/core/ResourceModule.h"
#include "platform/core/SetupLog.h"
#include "platform/core/UserMessageSeams.h"
#include "resources/resource.h"

#include <atomic>
#include <cstdarg>
#include <string>

namespace {

// Atomic, so one thread may set it while others read it.
std::atomic<bool> g_uiShown{false};

// Not synchronised: replace the table only while no other thread is using it.
UserMessageSeams g_seams = RealUserMessageSeams();

constexpr int kStringBufferSize = 1300;
constexpr size_t kFreeSpacePathLimit = 508;

// The owner of a message box: the calling thread's active window, or else the
// foreground window (which then wants the focus back after the box).
struct BoxOwner {
    HWND window = nullptr;
    bool isForeground = false;
};

BoxOwner FindBoxOwner() {
    BoxOwner owner;
    owner.window = g_seams.getActiveWindow();
    if (!owner.window) {
        owner.window = g_seams.getForegroundWindow();
        owner.isForeground = owner.window != nullptr;
    }
    return owner;
}

int ShowOwnedBox(const wchar_t* text, UINT type) {
    BoxOwner owner = FindBoxOwner();
    // Cleared so that an old invalid-handle error cannot cause a second box when the first one
    // fails for another reason.
    SetLastError(ERROR_SUCCESS);
    int answer = g_seams.messageBox(owner.window, text, nullptr, type);
    // The foreground window may be another program's and be gone by now:
    // the box then fails at once (-1, invalid handle) and is shown unowned.
    if (answer <= 0 && owner.window && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
        answer = g_seams.messageBox(nullptr, text, nullptr, type);
        // Skips the focus step below, since the owner window no longer exists.
        return answer;
    }
    if (owner.isForeground)
        g_seams.setForegroundWindow(owner.window);
    return answer;
}

bool IsUncPath(const std::wstring& path) { return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\'; }

}  // namespace

UserMessageSeams& GetUserMessageSeams() { return g_seams; }

UserMessageSeams RealUserMessageSeams() {
    UserMessageSeams seams;
    seams.messageBox = ::MessageBoxW;
    seams.getActiveWindow = ::GetActiveWindow;
    seams.getForegroundWindow = ::GetForegroundWindow;
    seams.setForegroundWindow = ::SetForegroundWindow;
    seams.outputDebugString = ::OutputDebugStringW;
    seams.getDiskFreeSpaceEx = ::GetDiskFreeSpaceExW;
    return seams;
}

bool IsUiShown() { return g_uiShown.load(); }

void SetUiShown(bool shown) { g_uiShown.store(shown); }

void ShowErrorMessage(const wchar_t* text, bool topmost) {
    if (!text)
        text = L"";
    LogIfOn(text);
    if (!IsUiShown()) {
        g_seams.outputDebugString(text);
        return;
    }
    ShowOwnedBox(text, MB_OK | MB_ICONERROR | (topmost ? MB_TOPMOST : 0));
}

// The box appears before anything is measured, so call this once the space is known to be short.
bool PromptForFreeSpace(const wchar_t* folder, uint64_t requiredBytes) {
    if (!IsUiShown())
        return false;
    RcString text = FormatResourceString(IDS_NOT_ENOUGH_SPACE, folder ? folder : L"");
    for (;;) {
        // A box that cannot be shown answers 0: that ends the question like
        // Cancel instead of asking forever.
        if (ShowOwnedBox(text, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY)
            return false;
        if (HasFreeSpace(folder, requiredBytes))
            return true;
    }
}

// With only the drive root present, "C:\Setup\New" is tried as given, then as "C:\Setup", then as
// "C:\", whose free space decides.
bool HasFreeSpace(const wchar_t* path, uint64_t requiredBytes) {
    if (!path)
        return false;
    std::wstring work(path);
    if (work.size() >= kFreeSpacePathLimit)
        return false;

    // GetDiskFreeSpaceExW wants a trailing backslash on UNC names. Other paths lose theirs here.
    const bool unc = IsUncPath(work);
    if (unc) {
        if (work.back() != L'\\')
            work += L'\\';
    } else if (!work.empty() && work.back() == L'\\') {
        work.pop_back();
    }
    // The part that is never cut: "X:" or "\\server".
    const size_t firstSeparator = work.find(L'\\', 2);

    // Each failed query shortens work by one folder. Cuts happen at or behind firstSeparator, so
    // its index stays valid throughout.
    for (;;) {
        ULARGE_INTEGER freeToCaller = {};
        if (!work.empty() && g_seams.getDiskFreeSpaceEx(work.c_str(), &freeToCaller, nullptr, nullptr))
            return freeToCaller.QuadPart > requiredBytes;

        // Not there (yet): climb one folder up.
        if (work.size() < 2 || firstSeparator == std::wstring::npos)
            return false;
        // The search starts in front of a trailing backslash. Otherwise rfind would return that
        // same one, and a UNC path would never get shorter.
        size_t searchEnd = work.back() == L'\\' ? work.size() - 2 : work.size() - 1;
        size_t cut = work.rfind(L'\\', searchEnd);
        if (cut == std::wstring::npos || cut < firstSeparator)
            return false;
        // The backslash stays at the drive root because "C:" alone means the current folder of
        // that drive, not its root.
        if (unc || cut == firstSeparator)
            work.erase(cut + 1);
        else
            work.erase(cut);
    }
}

RcString LoadSetupString(UINT id) {
    wchar_t buffer[kStringBufferSize];
    int length = LoadStringW(GetResourceModule(), id, buffer, kStringBufferSize);
    if (length <= 0)
        return RcString();
    return RcString(buffer, length);
}

RcString GetSetupString(UINT id) { return LoadSetupString(id); }

// The arguments must match the placeholders of the resource text in number, order and type; the
// compiler cannot check this.
RcString FormatResourceString(UINT id, ...) {
    RcString format = LoadSetupString(id);
    if (format.IsEmpty())
        return RcString();
    va_list args;
    va_start(args, id);
    std::wstring text = WFormatV(format, args);
    va_end(args);
    return RcString(std::move(text));
}
