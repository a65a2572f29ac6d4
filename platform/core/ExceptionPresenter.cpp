/*
 * Turns a caught exception into a short message, full details and a source text, hands them to the
 * crash dialog and then tells the installed hook. Present and PresentStd differ in how they derive
 * those texts; both end in ReportException and swallow whatever it throws. The hook, its product
 * texts and the application name live in one PresenterState behind a critical section, which the
 * free functions at the end read and write. Product texts are cached until a hook is set again.
 */
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/CrashDialog.h"
#include "platform/core/CrashReportHook.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StackWalker.h"
#include "resources/resource.h"

namespace {

// The presenter's process-wide state. A critical section (not std::mutex):
// it is re-entered when a report is made while one is being made on the same
// thread, and it is taken by the crash paths.
class PresenterState {
public:
    PresenterState() { InitializeCriticalSection(&section_); }
    ~PresenterState() { DeleteCriticalSection(&section_); }

    // Clearing textsTaken_ together with the swap keeps the old hook's texts from being shown
    // under the new one. The previous hook is returned so that a caller can put it back later.
    CrashReportHook* SetHook(CrashReportHook* hook) {
        Lock lock(section_);
        CrashReportHook* previous = hook_;
        hook_ = hook;
        textsTaken_ = false;
        return previous;
    }
    CrashReportHook* Hook() {
        Lock lock(section_);
        return hook_;
    }
    // The hook's product texts, taken at the first report after it was set.
    void ProductTexts(std::wstring& withBuild, std::wstring& plain) {
        Lock lock(section_);
        // The hook is called with the section held, so a GetProductText that asks for the
        // application name re-enters on the same thread instead of deadlocking. textsTaken_ is set
        // last: if the hook throws, the next report asks again.
        if (!textsTaken_) {
            textWithBuild_ = hook_ ? hook_->GetProductText(true) : std::wstring();
            text_ = hook_ ? hook_->GetProductText(false) : std::wstring();
            textsTaken_ = true;
        }
        withBuild = textWithBuild_;
        plain = text_;
    }
    void SetApplicationName(const std::wstring& name) {
        Lock lock(section_);
        applicationName_ = name;
    }
    std::wstring ApplicationName() {
        Lock lock(section_);
        return applicationName_;
    }

private:
    // Ties the section to a scope, so it is also left when a string copy or the hook throws.
    class Lock {
    public:
        explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
        ~Lock() { LeaveCriticalSection(&section_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        CRITICAL_SECTION& section_;
    };

    CRITICAL_SECTION section_;
    CrashReportHook* hook_ = nullptr;
    bool textsTaken_ = false;
    std::wstring textWithBuild_;
    std::wstring text_;
    std::wstring applicationName_;
};

PresenterState& State() {
    static PresenterState state;
    return state;
}

std::wstring UpToTrace(const std::wstring& text) {
    size_t marker = text.find(kStackTraceMarker);
    return marker == std::wstring::npos ? text : text.substr(0, marker);
}

}  // namespace

ExceptionPresenter& ExceptionPresenter::Instance() {
    static ExceptionPresenter presenter;
    return presenter;
}

void ExceptionPresenter::Dispatch(const Exception& e, HWND owner) { Present(e, owner); }

void ExceptionPresenter::Present(const Exception& e, HWND owner) {
    try {
        const std::wstring& details = e.Message();
        // An SEH message begins with a code and an address, so the headline is a resource string
        // and the raw text goes into the details.
        std::wstring message =
            e.GetKind() == ExceptionKind::Seh ? LoadResString(IDS_UNHANDLED_PROBLEM) : UpToTrace(details);
        ReportException(owner, message, details, e.GetKindName(), SourceText(e.SourceFile(), e.Line()));
    } catch (...) {
        // Presenting is the last thing a boundary does; it must not throw.
    }
}

void ExceptionPresenter::PresentStd(const std::exception& e, HWND owner) {
    try {
        std::wstring details;
        // Byte by byte as signed chars: 0x80..0xFF become U+FF80..U+FFFF.
        for (const char* p = e.what(); p && *p; ++p)
            details += static_cast<wchar_t>(static_cast<signed char>(*p));
        ReportException(owner, UpToTrace(details), details, L"EXCEPTION_STD", TW_WFILE);
    } catch (...) {
    }
}

void ExceptionPresenter::ReportException(HWND owner, const std::wstring& message, const std::wstring& details,
                                         const std::wstring& kindName, const std::wstring& source) {
    PresenterState& state = State();
    std::wstring productTextWithBuild, productText;
    state.ProductTexts(productTextWithBuild, productText);
    CrashReportHook* hook = state.Hook();

    // A message without a trace equals its details, so the dialog gets no details rather than the
    // same text twice.
    std::wstring dialogDetails = details != message ? details : std::wstring();
    if (!productTextWithBuild.empty() && !dialogDetails.empty()) {
        size_t marker = dialogDetails.find(kStackTraceMarker);
        if (marker != std::wstring::npos)
            dialogDetails.insert(marker, L"\r\n" + productTextWithBuild);
    }
    std::wstring title = productText.empty() ? std::wstring(L"Error") : productText;

    CrashDialog dialog(hook);
    // The owner may have been destroyed since the exception was caught; a dead handle is replaced
    // by null. OnPresented comes after the dialog and gets the original details, without the
    // product line.
    dialog.Show(owner && IsWindow(owner) ? owner : nullptr, title, message, dialogDetails);
    if (hook)
        hook->OnPresented(details, kindName, source);
}

std::wstring ExceptionPresenter::SourceText(const std::wstring& sourceFile, int32_t line) {
    // Cross builds give "/"-separated paths; both separators end a folder.
    size_t separator = sourceFile.find_last_of(L"\\/");
    std::wstring name = separator == std::wstring::npos ? sourceFile : sourceFile.substr(separator + 1);
    return name + L":" + WFormat(L"%u", static_cast<unsigned>(line));
}

void PresentException(const Exception& e, HWND owner) { e.GetPresenter().Present(e, owner); }

void PresentStdException(const std::exception& e, HWND owner) { ExceptionPresenter::Instance().PresentStd(e, owner); }

CrashReportHook* SetCrashReportHook(CrashReportHook* hook) { return State().SetHook(hook); }

CrashReportHook* GetCrashReportHook() { return State().Hook(); }

void SetApplicationName(const std::wstring& name) { State().SetApplicationName(name); }

std::wstring GetApplicationName() { return State().ApplicationName(); }
