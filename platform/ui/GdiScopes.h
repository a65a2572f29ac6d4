#pragma once
// Scoped holders of the window layer: device contexts, selections, regions,
// pens, COM pointers and the thread's COM apartment. Each owns exactly one
// thing and gives it back in its destructor; none is copied. Other GDI objects
// (fonts, bitmaps, brushes, icons, image lists) have their holders in
// platform/core/GdiHolders.h.
#include "platform/core/GdiHolders.h"
#include <windows.h>
#include <objbase.h>
#include <wrl/client.h>
#include <utility>

using ScopedRegion = ScopedGeneric<TypedGdiTraits<HRGN>>;
using ScopedPen = ScopedGeneric<TypedGdiTraits<HPEN>>;

// A COM interface pointer, released when the holder ends.
template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

// GetDC / ReleaseDC of a window's client area. IsValid is false when the
// system gave no context.
class ClientDC {
public:
    explicit ClientDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ClientDC() { if (dc_) ReleaseDC(window_, dc_); }
    ClientDC(const ClientDC&) = delete;
    ClientDC& operator=(const ClientDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    bool IsValid() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// GetWindowDC / ReleaseDC: the whole window, frame included.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
    ~WindowDC() { if (dc_) ReleaseDC(window_, dc_); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    bool IsValid() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// BeginPaint / EndPaint, for WM_PAINT handlers only.
class PaintDC {
public:
    explicit PaintDC(HWND window) : window_(window) { dc_ = BeginPaint(window, &paint_); }
    ~PaintDC() { EndPaint(window_, &paint_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    bool IsValid() const { return dc_ != nullptr; }
    const PAINTSTRUCT& GetPaintStruct() const { return paint_; }

private:
    HWND window_;
    HDC dc_ = nullptr;
    PAINTSTRUCT paint_ = {};
};

// CreateCompatibleDC / DeleteDC. compatible may be null (the screen).
class MemoryDC {
public:
    explicit MemoryDC(HDC compatible) : dc_(CreateCompatibleDC(compatible)) {}
    ~MemoryDC() { if (dc_) DeleteDC(dc_); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }
    bool IsValid() const { return dc_ != nullptr; }

private:
    HDC dc_;
};

// Selects an object into a context and selects the previous one back when it
// ends. A null object selects nothing.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() { if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// CoInitializeEx for the calling thread, balanced by CoUninitialize when it
// succeeded (S_FALSE included: the apartment existed already).
class ScopedComInit {
public:
    explicit ScopedComInit(DWORD model = COINIT_APARTMENTTHREADED) : result_(CoInitializeEx(nullptr, model)) {}
    ~ScopedComInit() { if (SUCCEEDED(result_)) CoUninitialize(); }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;
    // S_OK, S_FALSE, or the failure (RPC_E_CHANGED_MODE for another model).
    HRESULT GetResult() const { return result_; }
    bool Succeeded() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};
