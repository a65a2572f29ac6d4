#pragma once
// The modal dialogs on screen (top = last) with the window each reported, the
// last dialog asked for and the one a post action shows again. Reached from the installer thread, publisher
// threads and the UI thread: a small internal lock guards it, held only for
// the copy in or out, never while anything else runs.
#include <windows.h>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class DialogStack {
public:
    DialogStack();
    ~DialogStack();
    DialogStack(const DialogStack&) = delete;
    DialogStack& operator=(const DialogStack&) = delete;

    // Pushes the name with its window unless it is already on top; an
    // existing window entry for the name is kept.
    void OnCreated(const std::wstring& name, int32_t window);
    // Removes the top name and its window entry; false when empty.
    bool Pop();
    // The top name and its window (0 when missing); false when empty.
    bool GetTop(std::wstring& name, int32_t& window) const;
    // The window of the top dialog; 0 when empty or missing.
    int32_t GetTopWindow() const;
    size_t GetSize() const;
    bool IsEmpty() const { return GetSize() == 0; }
    // The top name; for the built-in folder picker "TwPredefOpen" the one
    // below it (or the last dialog when none is below); the last dialog when
    // the stack is empty.
    std::wstring GetCurrentName() const;
    void SetLastDialog(const std::wstring& name);
    std::wstring GetLastDialog() const;
    // The dialog that a post action shows again once the session has run it
    // (empty: none).
    void SetReshowDialog(const std::wstring& name);
    std::wstring GetReshowDialog() const;
    // In one step: the current name (GetCurrentName) becomes the dialog to
    // show again; answers it.
    std::wstring ReshowCurrent();
    // In one step: true when name is the dialog to show again; otherwise
    // that dialog is forgotten and the answer is false.
    bool KeepReshowFor(const std::wstring& name);

private:
    class Guard;

    std::wstring CurrentNameLocked() const;

    mutable CRITICAL_SECTION lock_;
    std::deque<std::wstring> names_;
    std::unordered_map<std::wstring, int32_t> windows_;
    std::wstring lastDialog_;
    std::wstring reshowDialog_;
};
