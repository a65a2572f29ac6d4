#pragma once
// The exception family of the program. Every failure that is not reported by
// a return code is thrown as an Exception (or a derived class) with the source
// file and line of the throw site, and caught by reference at a boundary
// (window procedure, thread routine, entry), where it goes to PresentException.
// Throw through the TW_THROW* macros below so that the place is recorded.
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

class Exception;
class ExceptionPresenter;

// The value of IException::GetKind.
enum class ExceptionKind : int32_t {
    Std = 0,             // "EXCEPTION_STD": a standard-library exception (presenter only)
    Unhandled = 1,       // "EXCEPTION_UNHANDLED": the unhandled-exception filter only
    Generic = 2,         // "EXCEPTION_GENERIC"
    Win32 = 3,           // "EXCEPTION_WIN32"
    Cmd = 4,             // "EXCEPTION_CMD"
    XmlParse = 5,        // "EXCEPTION_XML_PARSE"
    ErrorSignaling = 6,  // "EXCEPTION_ERROR_SIGNALING"
    Seh = 7,             // "EXCEPTION_SEH"
};

// The sub-kind of an SehException.
enum class SehSubKind : int32_t {
    Generic = 0,         // "SEH_GENERIC": anything but the six access violations
    AvReadNullPtr = 1,   // "SEH_AV_READ_NULLPTR"
    AvReadBadPtr = 2,    // "SEH_AV_READ_BADPTR"
    AvWriteNullPtr = 3,  // "SEH_AV_WRITE_NULLPTR"
    AvWriteBadPtr = 4,   // "SEH_AV_WRITE_BADPTR"
    AvDepNullPtr = 5,    // "SEH_AV_DEP_NULLPTR": data-execution prevention at address 0
    AvDepBadPtr = 6,     // "SEH_AV_DEP_BADPTR"
};

// Names of the two tables: "EXCEPTION_STD" ... "EXCEPTION_SEH", "Exception ???"
// for any other kind; "SEH_GENERIC" ... "SEH_AV_DEP_BADPTR", "SEH_GENERIC" for
// any value outside 1..6. The pointers are static texts.
const wchar_t* ExceptionKindName(ExceptionKind kind);
const wchar_t* SehSubKindName(int32_t subKind);

// The code of every exception that no constructor gives another one.
constexpr int32_t kDefaultExceptionCode = static_cast<int32_t>(0xE0010064);

// The interface of the family.
class IException {
public:
    // Throws a copy of the object as its own most-derived class.
    [[noreturn]] virtual void Raise() const = 0;
    // A new object of the same most-derived class with the same fields. With
    // addStackTrace, "\r\n" and the stack trace of the exception that the
    // calling thread is handling are appended to the message, unless it already
    // holds a trace (outside a handler only the line break is appended).
    virtual std::unique_ptr<Exception> Clone(bool addStackTrace) const = 0;
    virtual ExceptionKind GetKind() const = 0;
    virtual ~IException() = default;
};

// The class every handler catches. ExceptionKind::Generic.
class Exception : public IException {
public:
    // Empty message, code kDefaultExceptionCode.
    Exception(std::wstring sourceFile, int32_t line);
    Exception(std::wstring sourceFile, int32_t line, std::wstring message);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override = default;

    [[noreturn]] void Raise() const override;
    std::unique_ptr<Exception> Clone(bool addStackTrace) const override;
    ExceptionKind GetKind() const override { return ExceptionKind::Generic; }
    // The name of GetKind() in the kind table.
    virtual std::wstring GetKindName() const;
    // The process-wide presenter, created on first use; the same object for
    // every class of the family.
    virtual ExceptionPresenter& GetPresenter() const;

    const std::wstring& Message() const { return message_; }
    int32_t Code() const { return code_; }
    const std::wstring& SourceFile() const { return sourceFile_; }
    int32_t Line() const { return line_; }

    void SetMessage(std::wstring message) { message_ = std::move(message); }
    void SetCode(int32_t code) { code_ = code; }

protected:
    // The message of a clone: the message, plus the trace when asked for.
    std::wstring CloneMessage(bool addStackTrace) const;

private:
    std::wstring message_;
    int32_t code_ = kDefaultExceptionCode;
    std::wstring sourceFile_;
    int32_t line_ = 0;
};

// A COM failure as a call wrapper reports it: the HRESULT and the description
// of its error-information object (empty when there is none).
struct ComError {
    HRESULT hr = S_OK;
    std::wstring description;

    // The HRESULT with the description of the thread's current error-info
    // object (GetErrorInfo, which also clears it); empty when there is none.
    static ComError FromErrorInfo(HRESULT hr);
};

// A failed system call: a Win32 error code or an HRESULT. ExceptionKind::Win32.
class WindowsException : public Exception {
public:
    WindowsException(std::wstring sourceFile, int32_t line) : Exception(std::move(sourceFile), line) {}
    WindowsException(std::wstring sourceFile, int32_t line, std::wstring message)
        : Exception(std::move(sourceFile), line, std::move(message)) {}

    // Built and formatted in one step (what the throw macros use).
    static WindowsException FromWin32(std::wstring sourceFile, int32_t line, DWORD error);
    static WindowsException FromHResult(std::wstring sourceFile, int32_t line, HRESULT hr,
                                        const wchar_t* description = nullptr);
    static WindowsException FromComError(std::wstring sourceFile, int32_t line, const ComError& error);

    // code := error; message := Win32 Error [<unsigned decimal>]: "<system text>".
    void FormatWin32Error(int32_t error);
    // With a description: code := hr; message := Win32 COM Error [<unsigned
    // decimal>]: { <description> }. Without one: FormatWin32Error(hr).
    // When composing fails the message says so and the code stays set.
    void FormatComError(const ComError& error);

    [[noreturn]] void Raise() const override;
    std::unique_ptr<Exception> Clone(bool addStackTrace) const override;
    ExceptionKind GetKind() const override { return ExceptionKind::Win32; }
};

// A structured exception (access violation, division by zero ...) turned into
// a C++ throw by the per-thread translator (ExceptionHandling.h).
// ExceptionKind::Seh; GetKindName gives the name of the sub-kind (any value
// outside 1..6 is named "SEH_GENERIC").
class SehException : public Exception {
public:
    SehException(std::wstring sourceFile, int32_t line, SehSubKind subKind, std::wstring message,
                 DWORD structuredCode = 0)
        : SehException(std::move(sourceFile), line, static_cast<int32_t>(subKind), std::move(message),
                       structuredCode) {}
    SehException(std::wstring sourceFile, int32_t line, int32_t subKind, std::wstring message,
                 DWORD structuredCode = 0)
        : Exception(std::move(sourceFile), line, std::move(message)),
          subKind_(subKind), structuredCode_(structuredCode) {}

    [[noreturn]] void Raise() const override;
    std::unique_ptr<Exception> Clone(bool addStackTrace) const override;
    ExceptionKind GetKind() const override { return ExceptionKind::Seh; }
    std::wstring GetKindName() const override;

    int32_t SubKind() const { return subKind_; }
    // The structured-exception code that was translated (0xC0000005 ...); 0
    // when none was. Code() stays kDefaultExceptionCode.
    DWORD StructuredCode() const { return structuredCode_; }

private:
    int32_t subKind_ = 0;
    DWORD structuredCode_ = 0;
};

#define TW_WIDEN_(x) L##x
#define TW_WIDEN(x) TW_WIDEN_(x)
// The wide path of the current source file, as the compiler gives it.
#define TW_WFILE TW_WIDEN(__FILE__)

// throw Exception with a message (std::wstring or wide literal).
#define TW_THROW(message) throw ::Exception(TW_WFILE, __LINE__, (message))
// throw WindowsException for a Win32 error code.
#define TW_THROW_WIN32(error) throw ::WindowsException::FromWin32(TW_WFILE, __LINE__, (error))
// throw WindowsException for the calling thread's last error.
#define TW_THROW_LAST_ERROR() TW_THROW_WIN32(::GetLastError())
// throw WindowsException for an HRESULT, optionally with a description:
// TW_THROW_HRESULT(hr) or TW_THROW_HRESULT(hr, L"text").
#define TW_THROW_HRESULT(...) throw ::WindowsException::FromHResult(TW_WFILE, __LINE__, __VA_ARGS__)
// throw WindowsException for a ComError.
#define TW_THROW_COM_ERROR(comError) throw ::WindowsException::FromComError(TW_WFILE, __LINE__, (comError))
