#include "tests/support/DialogCloser.h"
#include <vector>

namespace {

struct Search {
    const std::wstring* words;
    HWND found = nullptr;
    std::wstring text;
};

// A message box keeps its text in the static control 0xFFFF.
std::wstring BoxText(HWND window) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 1024);
    return text;
}

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process == GetCurrentProcessId() || !IsWindowVisible(window) || wcscmp(className, L"#32770") != 0) return TRUE;
    const std::wstring text = BoxText(window);
    if (text.find(*search.words) == std::wstring::npos) return TRUE;
    search.found = window;
    search.text = text;
    return FALSE;
}

}  // namespace

DialogCloser::DialogCloser(std::wstring words) : words_(std::move(words)), thread_([this] { Watch(); }) {}

DialogCloser::~DialogCloser() {
    stop_ = true;
    thread_.join();
}

std::wstring DialogCloser::LastText() const { return lastText_; }

void DialogCloser::Watch() {
    while (!stop_) {
        Search search;
        search.words = &words_;
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            lastText_ = search.text;
            PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            ++closed_;
            // The box needs a moment to go away; it is not answered twice.
            for (int i = 0; i < 100 && IsWindow(search.found); ++i) Sleep(20);
        }
        // Quick: a box owned by another program's window can go with it.
        Sleep(10);
    }
}
