#pragma once
// The hook the program entry installs: no crash dialog, no reports, nothing
// done when told of a failure; it only supplies the product text.
#include "platform/core/CrashReportHook.h"

class SilentCrashReportHook : public CrashReportHook {
public:
    void OnPresented(const std::wstring& details, const std::wstring& kindName,
                     const std::wstring& source) override {}
    bool CanSendReport() override { return false; }
    void SendReport(const std::wstring& details, HWND dialog) override {}
    // The application name, " 16.2", and with withBuild " build " and the
    // eight hexadecimal digits of the build id.
    std::wstring GetProductText(bool withBuild) override;
    bool WantsCrashDialog() override { return false; }

    // The build id fixed when the product was built ("00000000" without one).
    static const wchar_t* BuildId();
};
