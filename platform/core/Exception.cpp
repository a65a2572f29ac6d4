/*
 * Implements the exceptions that carry a message, a code and a throw site, and turns system
 * failures into them. The static From functions build an object, and the Format methods set its
 * code and compose its text, with the COM path falling back to the Win32 one when there is no
 * description. Clone copies an object and lets CloneMessage add a stack trace to the copy, so the
 * original stays unchanged.
 */
#include "platform/core/Exception.h"
#include "platform/core/ExceptionPresenter.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceTexts.h"
#include "platform/core/StackWalker.h"
#include <oleauto.h>
#include <exception>

namespace {

// Indexed by the numeric value of ExceptionKind, so the order must match the enum.
const wchar_t* const kKindNames[] = {
    L"EXCEPTION_STD",     L"EXCEPTION_UNHANDLED", L"EXCEPTION_GENERIC",         L"EXCEPTION_WIN32",
    L"EXCEPTION_CMD",     L"EXCEPTION_XML_PARSE", L"EXCEPTION_ERROR_SIGNALING", L"EXCEPTION_SEH",
};

// Indexed by SehSubKind; entry 0 also serves as the fallback name.
const wchar_t* const kSubKindNames[] = {
    L"SEH_GENERIC",         L"SEH_AV_READ_NULLPTR", L"SEH_AV_READ_BADPTR", L"SEH_AV_WRITE_NULLPTR",
    L"SEH_AV_WRITE_BADPTR", L"SEH_AV_DEP_NULLPTR",  L"SEH_AV_DEP_BADPTR",
};

const wchar_t kComposeFailed[] = L"An exception was thrown while composing the exception message.";

}  // namespace

const wchar_t* ExceptionKindName(ExceptionKind kind) {
    auto index = static_cast<int32_t>(kind);
    // The index is signed so that negative values are rejected too; with eight names, 7 is the
    // last valid index and 8 gives the fallback.
    if (index < 0 || index >= static_cast<int32_t>(sizeof(kKindNames) / sizeof(kKindNames[0])))
        return L"Exception ???";
    return kKindNames[index];
}

const wchar_t* SehSubKindName(int32_t subKind) {
    if (subKind < 0 || subKind >= static_cast<int32_t>(sizeof(kSubKindNames) / sizeof(kSubKindNames[0])))
        return kSubKindNames[0];
    return kSubKindNames[subKind];
}

Exception::Exception(std::wstring sourceFile, int32_t line) : sourceFile_(std::move(sourceFile)), line_(line) {}

Exception::Exception(std::wstring sourceFile, int32_t line, std::wstring message)
    : message_(std::move(message)), sourceFile_(std::move(sourceFile)), line_(line) {}

// A throw copies the static type of its operand. Each derived class therefore needs its own Raise
// and Clone, or its objects would be sliced to Exception.
void Exception::Raise() const { throw *this; }

std::unique_ptr<Exception> Exception::Clone(bool addStackTrace) const {
    auto copy = std::make_unique<Exception>(*this);
    copy->SetMessage(CloneMessage(addStackTrace));
    return copy;
}

// GetKind is virtual, so a derived class that overrides only that one, such as WindowsException,
// already gets its own name here.
std::wstring Exception::GetKindName() const { return ExceptionKindName(GetKind()); }

ExceptionPresenter& Exception::GetPresenter() const { return ExceptionPresenter::Instance(); }

std::wstring Exception::CloneMessage(bool addStackTrace) const {
    std::wstring message = message_;
    // Cloning a clone must not add a second trace; a message that already holds the marker is
    // returned as it is, without a further line break.
    if (!addStackTrace || message.find(kStackTraceMarker) != std::wstring::npos)
        return message;
    message += L"\r\n";
    // GCC's handlers run after the throwing frames are gone, so the nearest
    // thing to the context of the exception in flight is the handler's own.
    if (std::current_exception()) {
        CONTEXT context = StackWalker::CallerContext();
        StackWalker::AppendTrace(message, &context, 200);
    }
    return message;
}

ComError ComError::FromErrorInfo(HRESULT hr) {
    ComError error;
    error.hr = hr;
    IErrorInfo* info = nullptr;
    // GetErrorInfo returns S_FALSE when no object is set, which SUCCEEDED would accept, hence the
    // exact comparison.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description) {
            // The description belongs to this function once returned, so it is copied by its
            // stored length and then freed.
            error.description.assign(description, SysStringLen(description));
            SysFreeString(description);
        }
        info->Release();
    }
    return error;
}

WindowsException WindowsException::FromWin32(std::wstring sourceFile, int32_t line, DWORD error) {
    WindowsException e(std::move(sourceFile), line);
    e.FormatWin32Error(static_cast<int32_t>(error));
    return e;
}

WindowsException WindowsException::FromHResult(std::wstring sourceFile, int32_t line, HRESULT hr,
                                               const wchar_t* description) {
    ComError error;
    error.hr = hr;
    // A null description stays empty, which makes FormatComError use the Win32 wording.
    if (description)
        error.description = description;
    return FromComError(std::move(sourceFile), line, error);
}

WindowsException WindowsException::FromComError(std::wstring sourceFile, int32_t line, const ComError& error) {
    WindowsException e(std::move(sourceFile), line);
    e.FormatComError(error);
    return e;
}

void WindowsException::FormatWin32Error(int32_t error) {
    // Set before the text is composed, so the code survives when composing fails.
    SetCode(error);
    try {
        // The code is stored signed but printed unsigned: 0x80004005 appears as 2147500037, not as
        // a negative number.
        SetMessage(WFormat(L"Win32 Error [%u]: \"%s\"", static_cast<unsigned>(error),
                           GetWindowsErrorText(static_cast<DWORD>(error)).c_str()));
    } catch (...) {
        SetMessage(kComposeFailed);
    }
}

void WindowsException::FormatComError(const ComError& error) {
    if (error.description.empty()) {
        FormatWin32Error(error.hr);
        return;
    }
    SetCode(error.hr);
    // An exception leaving here would replace the failure that is being reported, so a fixed text
    // is used instead.
    try {
        SetMessage(WFormat(L"Win32 COM Error [%u]: { %s }", static_cast<unsigned>(error.hr),
                           error.description.c_str()));
    } catch (...) {
        SetMessage(kComposeFailed);
    }
}

void WindowsException::Raise() const { throw *this; }

std::unique_ptr<Exception> WindowsException::Clone(bool addStackTrace) const {
    auto copy = std::make_unique<WindowsException>(*this);
    copy->SetMessage(CloneMessage(addStackTrace));
    return copy;
}

void SehException::Raise() const { throw *this; }

std::unique_ptr<Exception> SehException::Clone(bool addStackTrace) const {
    // Copying as SehException keeps the sub-kind and the structured code, which a copy made by the
    // base class would lose.
    auto copy = std::make_unique<SehException>(*this);
    copy->SetMessage(CloneMessage(addStackTrace));
    return copy;
}

// Names the sub-kind instead of the kind: 1 gives "SEH_AV_READ_NULLPTR" where the base method
// would give "EXCEPTION_SEH".
std::wstring SehException::GetKindName() const { return SehSubKindName(subKind_); }
