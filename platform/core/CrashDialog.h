#pragma once
// The crash dialog: an error icon, the message, Close, and, when there are
// details, "Details >>" (shows a read-only box with them and a Copy button)
// and, when the hook can send reports, "Send Error Report". Built from an
// in-memory template; modal on the calling thread.
#include "platform/core/GdiHolders.h"
#include <windows.h>
#include <string>
#include <vector>

class CrashReportHook;

class CrashDialog {
public:
    // Control ids.
    enum : int {
        kIdIcon = 500,
        kIdMessage = 501,
        kIdDetails = 502,
        kIdToggleDetails = 503,
        kIdCopy = 504,
        kIdSendReport = 505,
    };

    // Sizes in dialog units that follow from the message's line count
    // (line breaks plus one, kept within 3..30).
    struct Metrics {
        int lines;
        int textHeight;  // lines * 8.3, truncated
        int extra;       // (lines - 3) * 8.3, truncated
    };
    static Metrics Measure(const std::wstring& message);

    // hook may be null (the dialog is then always shown, without a send button).
    explicit CrashDialog(CrashReportHook* hook) : hook_(hook) {}
    CrashDialog(const CrashDialog&) = delete;
    CrashDialog& operator=(const CrashDialog&) = delete;

    // Shows the dialog and returns when it ends: 1 for Close, 0 for cancel,
    // -1 when it was not shown (the hook declined it, or it could not be
    // created). An owner that is not a window counts as none.
    INT_PTR Show(HWND owner, const std::wstring& title, const std::wstring& message,
                 const std::wstring& details);

private:
    struct Anchor {
        int id;
        unsigned flags;  // 1 stretch x, 2 stretch y, 4 move x, 8 move y
        RECT rect;       // client coordinates at the last initialisation
        bool recorded;
    };

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnSize(int width, int height);
    void OnToggleDetails();
    void OnCopy();
    void OnSendReport();
    void InitResizing();
    bool CanSend() const;

    std::vector<BYTE> BuildTemplate(HWND owner, const std::wstring& title, const std::wstring& message,
                                    const std::wstring& details) const;

    HWND dialog_ = nullptr;
    CrashReportHook* hook_;
    ScopedFont detailsFont_;
    RECT collapsed_{};
    RECT expanded_{};
    SIZE clientSize_{};
    POINT minTrackSize_{};
    std::vector<Anchor> anchors_;
    bool detailsShown_ = false;
};
