#include "platform/core/SetupLog.h"

#include "platform/core/OsVersion.h"
#include "platform/core/Printf.h"

#include <atomic>
#include <cwchar>
#include <string>

namespace {

std::atomic<bool> g_loggingOn{false};

// Constructed before the program entry, destroyed after it returns.
SetupLog g_setupLog;

// The executable's path, or an empty text when it does not fit MAX_PATH: the
// log would otherwise need the long-path prefix, and "Logger" is the defined
// fallback for an unreadable path anyway.
RcString ExecutablePath() {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return RcString();
    return RcString(buffer, static_cast<int>(length));
}

class LockHolder {
public:
    explicit LockHolder(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~LockHolder() { LeaveCriticalSection(&lock_); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

}  // namespace

SetupLog::SetupLog(LocalTimeSource clock) : clock_(clock ? clock : ::GetLocalTime) {
    // Made here rather than on first use: construction runs before any thread
    // exists, so no writer can ever race the lock's creation.
    InitializeCriticalSection(&lock_);
    banner_ = L"<< Tarnwick (x86) Log >>\r\n";
}

SetupLog::~SetupLog() {
    file_.Close();
    DeleteCriticalSection(&lock_);
}

SetupLog& SetupLog::Instance() { return g_setupLog; }

void SetupLog::Write(const wchar_t* text) {
    LockHolder hold(lock_);
    OpenLocked();
    if (!file_)
        return;

    SYSTEMTIME now = {};
    clock_(&now);
    std::wstring line = WFormat(L"%04d-%02d-%02d %02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                now.wMinute, now.wSecond);
    line += L'-';
    if (text)
        line += text;
    line += L"\r\n";
    // One write per entry keeps a line whole even when another process
    // shares the file.
    WriteChars(line.data(), line.size());
}

void SetupLog::Open() {
    LockHolder hold(lock_);
    OpenLocked();
}

void SetupLog::OpenLocked() {
    if (file_)
        return;
    if (path_.IsEmpty())
        path_ = MakeDefaultPath(ExecutablePath());

    HANDLE file = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD disposition = GetLastError();
    if (file == INVALID_HANDLE_VALUE)
        return;
    file_.Reset(file);

    if (disposition == ERROR_ALREADY_EXISTS) {
        LARGE_INTEGER zero = {};
        if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
            file_.Close();
            return;
        }
    } else if (disposition == ERROR_SUCCESS) {
        const wchar_t bom = 0xFEFF;
        WriteChars(&bom, 1);
    } else {
        file_.Close();
        return;
    }

    WriteChars(banner_.GetString(), static_cast<size_t>(banner_.GetLength()));

    const OsVersion& os = DetectOsVersion();
    std::wstring osLine = WFormat(L"OS Version: %u.%u.%u SP%u (%s) [%s]\r\n\r\n", os.major, os.minor, os.build,
                                  os.servicePack, os.isServer ? L"server" : L"workstation",
                                  os.isWow64 ? L"x64" : L"x86");
    WriteChars(osLine.data(), osLine.size());
}

bool SetupLog::WriteChars(const wchar_t* text, size_t count) {
    if (count == 0)
        return true;
    DWORD bytes = static_cast<DWORD>(count * sizeof(wchar_t));
    DWORD written = 0;
    bool ok = WriteFile(file_.Get(), text, bytes, &written, nullptr) && written == bytes;
    FlushFileBuffers(file_.Get());
    return ok;
}

void SetupLog::SetPath(const RcString& path) {
    LockHolder hold(lock_);
    if (!file_)
        path_ = path;
}

RcString SetupLog::GetPath() const {
    LockHolder hold(lock_);
    return path_;
}

void SetupLog::SetBanner(const RcString& banner) {
    LockHolder hold(lock_);
    banner_ = banner;
}

RcString SetupLog::GetBanner() const {
    LockHolder hold(lock_);
    return banner_;
}

bool SetupLog::IsOpen() const {
    LockHolder hold(lock_);
    return file_.IsValid();
}

void SetupLog::Close() {
    LockHolder hold(lock_);
    file_.Close();
}

RcString SetupLog::MakeDefaultPath(const RcString& executablePath) {
    RcString path = executablePath.IsEmpty() ? RcString(L"Logger") : executablePath;
    // The dot is looked for in the whole path, folders included.
    int dot = path.ReverseFind(L'.');
    if (dot > 0)
        path = path.Left(dot);
    return path + L".log";
}

bool IsLoggingOn() { return g_loggingOn.load(); }

void SetLoggingOn(bool on) { g_loggingOn.store(on); }

void LogIfOn(const wchar_t* text) {
    if (IsLoggingOn())
        g_setupLog.Write(text);
}
