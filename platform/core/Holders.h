#pragma once
// The holder family: each owns one system handle and releases it in Close and
// in its destructor. Close on an empty holder does nothing. Holders are not
// copied; they keep the thread's last error across the release.
#include <windows.h>
#include <utility>

namespace detail {
class LastErrorKeeper {
public:
    LastErrorKeeper() : err_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(err_); }
private:
    DWORD err_;
};
}  // namespace detail

// A kernel object handle; null and INVALID_HANDLE_VALUE both count as empty.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) : handle_(h) {}
    virtual ~ScopedHandle() { Close(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& o) noexcept : handle_(o.Detach()) {}
    ScopedHandle& operator=(ScopedHandle&& o) noexcept { if (this != &o) Reset(o.Detach()); return *this; }

    virtual void Close() {
        if (IsValid()) {
            detail::LastErrorKeeper keep;
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }
    void Reset(HANDLE h = nullptr) { if (h != handle_) { Close(); handle_ = h; } }
    HANDLE Detach() { return std::exchange(handle_, nullptr); }
    HANDLE Get() const { return handle_; }
    HANDLE* Receive() { Close(); return &handle_; }
    bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return IsValid(); }

private:
    HANDLE handle_ = nullptr;
};

// A loaded module. Classes derive from it to own an optional system library
// and the functions looked up in it.
class LibraryHandle {
public:
    LibraryHandle() = default;
    explicit LibraryHandle(HMODULE h) : handle_(h) {}
    virtual ~LibraryHandle() { Close(); }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    LibraryHandle(LibraryHandle&& o) noexcept : handle_(o.Detach()) {}
    LibraryHandle& operator=(LibraryHandle&& o) noexcept { if (this != &o) Reset(o.Detach()); return *this; }

    virtual void Close() {
        if (handle_) {
            detail::LastErrorKeeper keep;
            FreeLibrary(handle_);
            handle_ = nullptr;
        }
    }
    void Reset(HMODULE h = nullptr) { if (h != handle_) { Close(); handle_ = h; } }
    HMODULE Detach() { return std::exchange(handle_, nullptr); }
    HMODULE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr; }
    explicit operator bool() const { return IsValid(); }
    // The address of an export, or null (also when nothing is loaded).
    FARPROC GetProc(const char* name) const { return handle_ ? GetProcAddress(handle_, name) : nullptr; }
    template <typename F> F GetFunction(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProc(name)));
    }

private:
    HMODULE handle_ = nullptr;
};

// A FindFirstFile handle.
class ScopedFindHandle {
public:
    ScopedFindHandle() = default;
    explicit ScopedFindHandle(HANDLE h) : handle_(h) {}
    virtual ~ScopedFindHandle() { Close(); }
    ScopedFindHandle(const ScopedFindHandle&) = delete;
    ScopedFindHandle& operator=(const ScopedFindHandle&) = delete;

    virtual void Close() {
        if (IsValid()) {
            detail::LastErrorKeeper keep;
            FindClose(handle_);
        }
        handle_ = INVALID_HANDLE_VALUE;
    }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) { if (h != handle_) { Close(); handle_ = h; } }
    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    explicit operator bool() const { return IsValid(); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A registry key. Close returns the result of RegCloseKey (0 when nothing was held).
class ScopedRegKey {
public:
    ScopedRegKey() = default;
    explicit ScopedRegKey(HKEY h) : handle_(h) {}
    virtual ~ScopedRegKey() { Close(); }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    ScopedRegKey(ScopedRegKey&& o) noexcept : handle_(o.Detach()) {}
    ScopedRegKey& operator=(ScopedRegKey&& o) noexcept { if (this != &o) Reset(o.Detach()); return *this; }

    virtual LONG Close() {
        LONG rc = 0;
        if (handle_) {
            detail::LastErrorKeeper keep;
            rc = RegCloseKey(handle_);
            handle_ = nullptr;
        }
        return rc;
    }
    void Reset(HKEY h = nullptr) { if (h != handle_) { Close(); handle_ = h; } }
    HKEY Detach() { return std::exchange(handle_, nullptr); }
    HKEY Get() const { return handle_; }
    HKEY* Receive() { Close(); return &handle_; }
    bool IsValid() const { return handle_ != nullptr; }
    explicit operator bool() const { return IsValid(); }

private:
    HKEY handle_ = nullptr;
};

// A service-control-manager or service handle.
class ScopedServiceHandle {
public:
    ScopedServiceHandle() = default;
    explicit ScopedServiceHandle(SC_HANDLE h) : handle_(h) {}
    virtual ~ScopedServiceHandle() { Close(); }
    ScopedServiceHandle(const ScopedServiceHandle&) = delete;
    ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;

    virtual void Close() {
        if (handle_) {
            detail::LastErrorKeeper keep;
            CloseServiceHandle(handle_);
            handle_ = nullptr;
        }
    }
    void Reset(SC_HANDLE h = nullptr) { if (h != handle_) { Close(); handle_ = h; } }
    SC_HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != nullptr; }
    explicit operator bool() const { return IsValid(); }

private:
    SC_HANDLE handle_ = nullptr;
};
