#pragma once
// Watches the setup's "Preparing..." window (a dialog of another process with
// the text item 1001) during a run: notes its title, text and button, saves
// one shot of it under <build>\ui-shots\<shotName>.png, and answers any
// message box with its default button so that a failing run ends. With
// pressCancel it presses the window's button once the shot is taken.
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace urlpackagerun {

class PreparingWatch {
public:
    explicit PreparingWatch(std::wstring shotName, bool pressCancel = false);
    ~PreparingWatch();
    PreparingWatch(const PreparingWatch&) = delete;
    PreparingWatch& operator=(const PreparingWatch&) = delete;

    // Ends the watch; the readers below answer what was seen until then.
    void Stop();

    bool Seen() const { return seen_; }
    const std::wstring& Title() const { return title_; }
    const std::wstring& Text() const { return text_; }
    const std::wstring& ButtonText() const { return buttonText_; }
    bool ButtonVisible() const { return buttonVisible_; }
    const std::wstring& ShotPath() const { return shotPath_; }
    // How long the window showed its text, as far as the watch saw.
    DWORD ShownMs() const { return shownMs_; }
    bool CancelPressed() const { return cancelPressed_; }
    // "title|text" of each message box answered.
    const std::vector<std::wstring>& Boxes() const { return boxes_; }
    std::string DescribeBoxes() const;

private:
    void Watch();
    void OnPreparing(HWND window);

    const std::wstring shotName_;
    const bool pressCancel_;
    bool cancelPressed_ = false;
    std::atomic<bool> stop_{false};
    bool seen_ = false;
    std::wstring title_;
    std::wstring text_;
    std::wstring buttonText_;
    bool buttonVisible_ = false;
    DWORD shownMs_ = 0;
    std::wstring shotPath_;
    std::vector<std::wstring> boxes_;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace urlpackagerun
