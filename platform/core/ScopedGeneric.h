#pragma once
// One owner for one handle, released through a traits class:
//   struct Traits { using Handle = ...; static Handle Invalid(); static void Release(Handle); };
// The last error of the thread survives the release.
#include <windows.h>
#include <utility>

template <typename Traits>
class ScopedGeneric {
public:
    using Handle = typename Traits::Handle;

    ScopedGeneric() : handle_(Traits::Invalid()) {}
    explicit ScopedGeneric(Handle h) : handle_(h) {}
    ~ScopedGeneric() { Close(); }
    ScopedGeneric(const ScopedGeneric&) = delete;
    ScopedGeneric& operator=(const ScopedGeneric&) = delete;
    ScopedGeneric(ScopedGeneric&& other) noexcept : handle_(other.Detach()) {}
    ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    // Releases the handle when one is held.
    void Close() {
        if (handle_ != Traits::Invalid()) {
            DWORD err = GetLastError();
            Traits::Release(handle_);
            handle_ = Traits::Invalid();
            SetLastError(err);
        }
    }
    void Reset(Handle h = Traits::Invalid()) {
        if (h != handle_) {
            Close();
            handle_ = h;
        }
    }
    Handle Detach() { return std::exchange(handle_, Traits::Invalid()); }
    Handle Get() const { return handle_; }
    bool IsValid() const { return handle_ != Traits::Invalid(); }
    explicit operator bool() const { return IsValid(); }

private:
    Handle handle_;
};
