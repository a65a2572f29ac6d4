#include "platform/ui/WindowBase.h"

#include "platform/core/ExceptionPresenter.h"

#include <commctrl.h>

namespace {

HINSTANCE LayerModule() { return GetModuleHandleW(nullptr); }

WindowBase* OwnClassObject(HWND window) { return reinterpret_cast<WindowBase*>(GetWindowLongPtrW(window, 0)); }

}  // namespace

WindowBase::~WindowBase() {
    for (Frame* frame = frames_; frame; frame = frame->outer)
        frame->objectDeleted = true;
    if (hwnd_)
        UnsubclassWindow();
}

HWND WindowBase::Create(const wchar_t* className, HWND parent, const RECT& rect, const wchar_t* text, DWORD style,
                        DWORD exStyle, UINT_PTR idOrMenu, UINT classStyle, HBRUSH background) {
    if (hwnd_ || !className) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(LayerModule(), className, &existing)) {
        // Someone else's class would read our pointer from bytes it uses itself.
        if (existing.lpfnWndProc != &OwnWindowProc || existing.cbWndExtra < static_cast<int>(sizeof(WindowBase*))) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return nullptr;
        }
    } else {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = classStyle;
        windowClass.lpfnWndProc = &OwnWindowProc;
        windowClass.cbWndExtra = sizeof(WindowBase*);
        windowClass.hInstance = LayerModule();
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = className;
        // Another thread may have registered it in the meantime: that is the same class.
        if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
    }
    // The object may be gone when this returns (OnFinalMessage of a window
    // that failed its creation): nothing of it is touched afterwards.
    return CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(idOrMenu), LayerModule(), this);
}

bool WindowBase::SubclassWindow(HWND window) {
    if (hwnd_ || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    if (!SetWindowSubclass(window, &SubclassProc, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this)))
        return false;
    hwnd_ = window;
    subclassed_ = true;
    return true;
}

HWND WindowBase::UnsubclassWindow() {
    HWND window = hwnd_;
    if (!window)
        return nullptr;
    Detach();
    return window;
}

bool WindowBase::DestroyWindow() { return hwnd_ && ::DestroyWindow(hwnd_); }

LRESULT WindowBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!frames_)
        return hwnd_ && !subclassed_ ? ::DefWindowProcW(hwnd_, message, wParam, lParam) : 0;
    HWND window = frames_->message.hwnd;
    if (!IsWindow(window))
        return 0;
    // DefSubclassProc knows from the window where in the chain this call stands.
    return frames_->viaSubclass ? DefSubclassProc(window, message, wParam, lParam)
                                : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK WindowBase::OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowBase* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) {
            SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
            self->hwnd_ = window;
            self->subclassed_ = false;
        }
    } else {
        // Null before WM_NCCREATE (WM_GETMINMAXINFO comes first) and after
        // the object gave the window back.
        self = OwnClassObject(window);
    }
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Dispatch(window, message, wParam, lParam, false);
}

LRESULT CALLBACK WindowBase::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR refData) {
    return reinterpret_cast<WindowBase*>(refData)->Dispatch(window, message, wParam, lParam, true);
}

LRESULT WindowBase::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool viaSubclass) {
    Frame frame{frames_, MSG{window, message, wParam, lParam, 0, {}}, viaSubclass, false};
    frames_ = &frame;
    ++depth_;
    LRESULT result = 0;
    bool handled = true;
    bool failed = true;
    // A C++ exception must not unwind through user32.
    try {
        handled = ProcessWindowMessage(window, message, wParam, lParam, result);
        failed = false;
    }
    TW_CATCH_AND_PRESENT(window)
    if (failed) {
        handled = true;
        result = 0;
    }

    if (frame.objectDeleted) {
        // Deleted by its own handler: only the window is left to serve.
        if (!handled && IsWindow(window))
            result = viaSubclass ? DefSubclassProc(window, message, wParam, lParam)
                                 : ::DefWindowProcW(window, message, wParam, lParam);
        return result;
    }
    if (!handled)
        result = DefWindowProc(message, wParam, lParam);
    if (frame.objectDeleted)
        return result;  // deleted by a later subclass's handler of the same message
    if (message == WM_NCDESTROY && hwnd_ == window) {
        // The next subclasses and the class procedure have seen it: let go
        // of the window now, a recycled handle must never reach us.
        Detach();
        finalPending_ = true;
    }
    frames_ = frame.outer;
    --depth_;
    if (depth_ == 0 && finalPending_) {
        finalPending_ = false;
        try {
            OnFinalMessage(window);  // may delete this
        }
        TW_CATCH_AND_PRESENT(nullptr)
    }
    return result;
}

void WindowBase::Detach() {
    HWND window = hwnd_;
    if (subclassed_) {
        RemoveWindowSubclass(window, &SubclassProc, reinterpret_cast<UINT_PTR>(this));
    } else if (IsWindow(window) && OwnClassObject(window) == this) {
        SetWindowLongPtrW(window, 0, 0);
    }
    hwnd_ = nullptr;
    subclassed_ = false;
}
