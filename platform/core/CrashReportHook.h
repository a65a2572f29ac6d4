#pragma once
// The process's policy for presented exceptions: whether the crash dialog is
// shown, whether a report can be sent and how, and the product text of titles
// and reports. One hook is installed at start (SetCrashReportHook).
#include <windows.h>
#include <string>

class CrashReportHook {
public:
    // Told of every presented exception, after any dialog. details is the full
    // text (with any stack trace), source "File:line".
    virtual void OnPresented(const std::wstring& details, const std::wstring& kindName,
                             const std::wstring& source) = 0;
    // True when a report can be sent (the crash dialog then offers a button).
    virtual bool CanSendReport() = 0;
    // Sends a report of details; dialog is the crash dialog's window.
    virtual void SendReport(const std::wstring& details, HWND dialog) = 0;
    // The product text for titles and reports, with the build id when asked.
    virtual std::wstring GetProductText(bool withBuild) = 0;
    // True when the crash dialog is to be shown.
    virtual bool WantsCrashDialog() = 0;

protected:
    ~CrashReportHook() = default;
};
