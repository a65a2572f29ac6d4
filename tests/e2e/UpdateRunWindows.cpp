/*
 * Plays the user for a setup running in another process. A thread started by the constructor scans
 * the top-level dialogs, tells message boxes from the download dialog by their control ids, and
 * hands each new window to OnBox or OnDownload. Both run on that thread, so no box is answered
 * while a download dialog is being followed. The collected boxes and texts have no lock, so
 * callers read them after the watched process has ended.
 */
#include "tests/e2e/UpdateRunWindows.h"

#include "tests/support/UiDriver.h"
#include "tests/support/WindowTree.h"
#include <commctrl.h>
#include <cwchar>
#include <utility>

namespace updaterun {

namespace {

constexpr int kMessageText = 0xFFFF;  // the static of a message box
constexpr int kProgressText = 1034;
constexpr int kProgressBar = 1035;

// Sends WM_GETTEXT because GetWindowText does not fetch the text of a control in another process.
// The timeout keeps a hung setup from blocking the watcher; a missing item gives an empty text.
std::wstring ItemText(HWND window, int id) {
    wchar_t text[1024] = {};
    HWND item = GetDlgItem(window, id);
    if (item) SendMessageTimeoutW(item, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, nullptr);
    return text;
}

std::wstring Title(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

BOOL CALLBACK CollectDialogs(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // Dialogs of the test's own process are left out, and so are hidden ones; "#32770" is the
    // system's dialog class.
    if (process != GetCurrentProcessId() && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0)
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

UpdateRunWindows::UpdateRunWindows(std::vector<int> answers, bool cancelDownload, std::string shotPrefix)
    : answers_(std::move(answers)), cancel_(cancelDownload), prefix_(std::move(shotPrefix)),
      thread_([this] { Watch(); }) {}

UpdateRunWindows::~UpdateRunWindows() {
    // Ends the loops of Watch and OnDownload; the join then waits for the step in progress.
    stop_ = true;
    thread_.join();
}

void UpdateRunWindows::SaveShot(HWND window, const std::string& kind) const {
    Sleep(300);  // painted
    UiDriver::SaveShot(window, L"update\\" + Wide(prefix_) + L"-" + Wide(kind));
}

void UpdateRunWindows::OnBox(HWND box) {
    Box seen{Title(box), ItemText(box, kMessageText)};
    const int button = next_ < answers_.size() ? answers_[next_++] : IDCANCEL;
    SaveShot(box, "box" + std::to_string(boxes_.size() + 1));
    boxes_.push_back(seen);
    // Posted, not sent, so the watcher does not wait while the setup handles the click. The loop
    // below gives the box up to 100 * 20 ms = 2 s to close.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
}

void UpdateRunWindows::OnDownload(HWND dialog) {
    bool shot = false;
    while (IsWindow(dialog) && !stop_) {
        const std::wstring text = ItemText(dialog, kProgressText);
        // Noted on a change only, so a text that stays up over many polls is stored once.
        if (!text.empty() && (downloadTexts_.empty() || downloadTexts_.back() != text)) downloadTexts_.push_back(text);
        DWORD_PTR position = 0;
        SendMessageTimeoutW(GetDlgItem(dialog, kProgressBar), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position);
        if (position > 0) barMoved_ = true;
        // A cancelling run shoots the moving bar; the others the text.
        if (!shot && (cancel_ ? position > 0 : text.compare(0, 12, L"Downloading ") == 0)) {
            SaveShot(dialog, "download");
            shot = true;
            // Reached once per dialog, since shot is set by then; the cancel thus follows the
            // saved shot.
            if (cancel_) {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                cancelled_ = true;
            }
        }
        Sleep(20);
    }
}

void UpdateRunWindows::Watch() {
    std::vector<HWND> handled;
    while (!stop_) {
        std::vector<HWND> found;
        EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&found));
        for (HWND window : found) {
            bool known = false;
            for (HWND h : handled) known = known || h == window;
            if (known) continue;
            // A dialog with neither control is not marked as handled, so it is looked at again in
            // the next scan, when its controls may exist.
            if (GetDlgItem(window, kProgressBar)) {
                handled.push_back(window);
                OnDownload(window);
            } else if (GetDlgItem(window, kMessageText)) {
                handled.push_back(window);
                OnBox(window);
            }
        }
        Sleep(20);
    }
}

std::string Describe(const std::vector<UpdateRunWindows::Box>& boxes) {
    std::string text;
    for (const UpdateRunWindows::Box& box : boxes)
        text += "[" + WindowTree::Narrow(box.title + L"|" + box.text) + "] ";
    return text;
}

}  // namespace updaterun
