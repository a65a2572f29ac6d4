/*
 * Takes the place of a crash-report hook in tests: calls that bring data are stored in lists, and
 * questions are answered from public fields a test can set beforehand. A scope object installs a
 * hook and restores the one before it, so that no hook stays behind when the scope ends.
 */
#pragma once
// A crash-report hook for tests: records what it is told and answers as set.
#include "platform/core/CrashReportHook.h"
#include "platform/core/ExceptionPresenter.h"
#include <string>
#include <vector>

class RecordingCrashReportHook : public CrashReportHook {
public:
    struct Presented {
        std::wstring details;
        std::wstring kindName;
        std::wstring source;
    };
    struct Sent {
        std::wstring details;
        HWND dialog;
    };

    void OnPresented(const std::wstring& details, const std::wstring& kindName,
                     const std::wstring& source) override {
        presented.push_back({details, kindName, source});
    }
    bool CanSendReport() override { return canSend; }
    void SendReport(const std::wstring& details, HWND dialog) override { sent.push_back({details, dialog}); }
    std::wstring GetProductText(bool withBuild) override { return withBuild ? productWithBuild : product; }
    bool WantsCrashDialog() override { return wantsDialog; }

    // With both flags off, no crash dialog is wanted and no report can be sent unless a test asks
    // for it.
    bool wantsDialog = false;
    bool canSend = false;
    std::wstring product = L"Test Product";
    std::wstring productWithBuild = L"Test Product 16.2 build 1234abcd";
    std::vector<Presented> presented;
    std::vector<Sent> sent;
};

// Installs a hook for a scope and puts the previous one back.
class ScopedCrashReportHook {
public:
    // SetCrashReportHook returns the hook it replaces, which is kept for the destructor. The new
    // hook is not owned and must outlive this object.
    explicit ScopedCrashReportHook(CrashReportHook* hook) : previous_(SetCrashReportHook(hook)) {}
    ~ScopedCrashReportHook() { SetCrashReportHook(previous_); }
    ScopedCrashReportHook(const ScopedCrashReportHook&) = delete;
    ScopedCrashReportHook& operator=(const ScopedCrashReportHook&) = delete;

private:
    CrashReportHook* previous_;
};
