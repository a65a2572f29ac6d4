#pragma once
// Presentation of caught exceptions. Every boundary hands what it caught to
// PresentException / PresentStdException with the window that should own any
// message; the installed CrashReportHook decides whether anything is shown.
// Presenting never throws and returns when any dialog has ended.
#include "platform/core/Exception.h"
#include <exception>
#include <string>

class CrashReportHook;

class ExceptionPresenter {
public:
    virtual ~ExceptionPresenter() = default;
    // The process's presenter, created on first use.
    static ExceptionPresenter& Instance();

    // Presents e like Present (there is no other presenter to forward to).
    virtual void Dispatch(const Exception& e, HWND owner);
    // message: for an SehException string 65001 of the resource module, else
    // the message up to any stack trace; details: the whole message; source:
    // the file name of the throw site, ":" and the line.
    virtual void Present(const Exception& e, HWND owner);
    // The narrow text widened byte by byte (as signed bytes), kind
    // "EXCEPTION_STD", the presenter's own source.
    virtual void PresentStd(const std::exception& e, HWND owner);

    // The common output: the crash dialog (when the hook wants it; owner only
    // when it is an existing window), then the hook's OnPresented. The dialog
    // gets the details only when they differ from the message, with the
    // product line put in front of any stack trace.
    static void ReportException(HWND owner, const std::wstring& message, const std::wstring& details,
                                const std::wstring& kindName, const std::wstring& source);
    // "File:line": sourceFile after its last path separator, ":" and the line.
    static std::wstring SourceText(const std::wstring& sourceFile, int32_t line);
};

// e.GetPresenter().Present(e, owner).
void PresentException(const Exception& e, HWND owner);
// The process's presenter's PresentStd(e, owner).
void PresentStdException(const std::exception& e, HWND owner);

// The process's hook (none at start). Setting one returns the previous hook;
// the product texts are taken again from the new hook at the next report.
// The hook is not owned and must outlive its use.
CrashReportHook* SetCrashReportHook(CrashReportHook* hook);
CrashReportHook* GetCrashReportHook();

// The application name of product texts (empty until set at start).
void SetApplicationName(const std::wstring& name);
std::wstring GetApplicationName();

// The catch clauses of every boundary:
//   try { ... } TW_CATCH_AND_PRESENT(hwnd)
// presents an Exception, a standard exception, or anything else as an
// Exception "Unknown exception" of this place, and carries on after it.
#define TW_CATCH_AND_PRESENT(owner)                                                         \
    catch (const ::Exception& twCaught_) { ::PresentException(twCaught_, (owner)); }        \
    catch (const std::exception& twCaught_) { ::PresentStdException(twCaught_, (owner)); } \
    catch (...) { ::PresentException(::Exception(TW_WFILE, __LINE__, L"Unknown exception"), (owner)); }
