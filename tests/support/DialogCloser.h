#pragma once
// Answers message boxes that another process of the test shows: while it
// lives, a thread looks for visible top-level dialogs of other processes whose
// text contains the given words and presses their OK button.
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>

class DialogCloser {
public:
    explicit DialogCloser(std::wstring words);
    // Stops looking.
    ~DialogCloser();
    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;

    // The boxes answered so far.
    int Closed() const { return closed_.load(); }
    // The text of the last box answered.
    std::wstring LastText() const;

private:
    void Watch();

    std::wstring words_;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::wstring lastText_;
    std::thread thread_;
};
