#pragma once
// Watches the windows another process shows during an update run: answers
// its message boxes in order, saves a shot of each window under
// <build>\ui-shots\update\, notes the download dialog's texts and, when asked,
// presses the dialog's Cancel once its bar has moved.
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace updaterun {

class UpdateRunWindows {
public:
    struct Box {
        std::wstring title;
        std::wstring text;
    };

    // answers: the buttons for the boxes in the order they come (IDCANCEL
    // once they are used up); shotPrefix starts the shots' names.
    UpdateRunWindows(std::vector<int> answers, bool cancelDownload, std::string shotPrefix);
    ~UpdateRunWindows();
    UpdateRunWindows(const UpdateRunWindows&) = delete;
    UpdateRunWindows& operator=(const UpdateRunWindows&) = delete;

    // Read once the watched process has ended.
    const std::vector<Box>& Boxes() const { return boxes_; }
    const std::vector<std::wstring>& DownloadTexts() const { return downloadTexts_; }
    bool BarMoved() const { return barMoved_; }
    bool Cancelled() const { return cancelled_; }

private:
    void SaveShot(HWND window, const std::string& kind) const;
    void OnBox(HWND box);
    void OnDownload(HWND dialog);
    void Watch();

    std::vector<int> answers_;
    size_t next_ = 0;
    const bool cancel_;
    const std::string prefix_;
    std::atomic<bool> stop_{false};
    std::vector<Box> boxes_;
    std::vector<std::wstring> downloadTexts_;
    std::atomic<bool> barMoved_{false};
    std::atomic<bool> cancelled_{false};
    std::thread thread_;  // last: starts once the rest is made
};

// A summary of boxes for failure messages.
std::string Describe(const std::vector<UpdateRunWindows::Box>& boxes);

}  // namespace updaterun
