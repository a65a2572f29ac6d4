/*
 * Polls the top-level windows from a background thread for visible dialogs of other processes and
 * sorts them by the child they hold. A dialog with item 1001 is followed until it goes, while a
 * message box is noted, shot and answered with OK. The thread writes its findings into plain
 * members without a lock, so they are to be read after Stop has joined it. While one window is
 * followed no other dialog is looked at.
 */
#include "tests/e2e/UrlPackageRunWatch.h"

#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <cwchar>
#include <utility>

namespace urlpackagerun {

namespace {

constexpr int kPreparingText = 1001;
constexpr int kMessageText = 0xFFFF;  // the static of a message box

// WM_GETTEXT is sent because GetWindowText cannot read a control of another process. A hung window
// costs at most a second and gives an empty text, since the buffer starts zeroed.
std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, nullptr);
    return text;
}

BOOL CALLBACK CollectDialogs(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process != GetCurrentProcessId() && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

}  // namespace

PreparingWatch::PreparingWatch(std::wstring shotName, bool pressCancel)
    : shotName_(std::move(shotName)), pressCancel_(pressCancel), thread_([this] { Watch(); }) {}

PreparingWatch::~PreparingWatch() { Stop(); }

// Can be called again, as the destructor does after an explicit call: a joined thread is no longer
// joinable.
void PreparingWatch::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string PreparingWatch::DescribeBoxes() const {
    std::string text;
    for (const std::wstring& box : boxes_) text += "[" + WindowTree::Narrow(box) + "] ";
    return text;
}

void PreparingWatch::OnPreparing(HWND window) {
    // The texts are set right after the window is made: keep the last
    // non-empty ones while it lives, and shoot it once painted.
    const DWORD found = GetTickCount();
    // stop_ is tested here too, or the join in Stop would wait for as long as the window stays
    // open.
    while (IsWindow(window) && IsWindowVisible(window) && !stop_) {
        const std::wstring text = TextOf(GetDlgItem(window, kPreparingText));
        if (!text.empty()) {
            seen_ = true;
            shownMs_ = GetTickCount() - found;
            const std::wstring title = TextOf(window);
            if (!title.empty()) title_ = title;
            text_ = text;
            // The button is shown and named right after the text, and its
            // text may read empty while the window goes: keep what was seen.
            HWND button = GetDlgItem(window, IDCANCEL);
            if (button && IsWindowVisible(button)) {
                buttonVisible_ = true;
                const std::wstring caption = TextOf(button);
                if (!caption.empty()) buttonText_ = caption;
            }
            // An empty path from SaveShot leaves shotPath_ empty, so the next pass tries again.
            if (shotPath_.empty() && GetTickCount() - found >= 200) shotPath_ = UiDriver::SaveShot(window, shotName_);
            // The press waits for the shot, as the window may vanish on it, and happens once.
            if (pressCancel_ && !cancelPressed_ && !shotPath_.empty() && buttonVisible_) {
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                cancelPressed_ = true;
            }
        }
        Sleep(20);
    }
}

void PreparingWatch::Watch() {
    std::vector<HWND> handled;
    while (!stop_) {
        std::vector<HWND> found;
        EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&found));
        for (HWND window : found) {
            bool known = false;
            for (HWND h : handled) known = known || h == window;
            if (known) continue;
            if (GetDlgItem(window, kPreparingText)) {
                // A box still closing is found again on the next pass; without this note it would
                // be recorded and answered twice.
                handled.push_back(window);
                OnPreparing(window);
            } else if (HWND message = GetDlgItem(window, kMessageText)) {
                handled.push_back(window);
                boxes_.push_back(TextOf(window) + L"|" + TextOf(message));
                UiDriver::SaveShot(window, shotName_ + L"-box" + std::to_wstring(boxes_.size()));
                PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
        }
        Sleep(20);
    }
}

}  // namespace urlpackagerun
