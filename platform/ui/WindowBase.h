#pragma once
// The window layer's base: one object attached to one window, either a window
// of a class of our own (the object pointer lives in the class's extra bytes
// from WM_NCCREATE on) or a window of a system class subclassed with
// SetWindowSubclass, the object's address being the subclass id. Several
// objects may subclass one window and give it back in any order. The layer
// never uses GWLP_USERDATA: package controls may.
//
// Every window procedure of the layer catches what a handler throws and hands
// it to the exception presenter with the window as owner; the message then
// counts as handled with result 0.
//
// Lifetime: destroying the object first gives its window back (the subclass
// is removed, or the own-class pointer is cleared); the window lives on.
// WM_NCDESTROY detaches the object from its window, so a later destructor
// never touches a recycled handle. OnFinalMessage runs once the outermost
// message of the window has returned, never while a handler of this object
// is still on the stack. An object deleted inside one of its own handlers is
// not touched again by the frames below it.
//
// Threads: an object is used on the thread that owns its window; the
// subclass functions of comctl32 refuse other threads.
#include <windows.h>

class WindowBase {
public:
    WindowBase() = default;
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The attached window, or null.
    HWND GetHwnd() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

    // Registers (once per process and name) an own window class whose extra
    // bytes hold the object, with the given class style and background and
    // the arrow cursor, and creates a window of it attached to this object.
    // Null when the object is already attached, when a class of that name
    // exists that is not the layer's, or when the window cannot be created
    // (the last error tells why).
    HWND Create(const wchar_t* className, HWND parent, const RECT& rect, const wchar_t* text, DWORD style,
                DWORD exStyle = 0, UINT_PTR idOrMenu = 0, UINT classStyle = CS_DBLCLKS,
                HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Subclasses an existing window (a system class or anyone's) of the
    // calling thread. False when the object is already attached, the window
    // is not one or belongs to another thread, or the subclass fails.
    bool SubclassWindow(HWND window);
    // Gives the window back (removes this object's subclass or own-class
    // link) without destroying it; returns it, or null when not attached.
    HWND UnsubclassWindow();
    // DestroyWindow of the attached window; false when there is none.
    bool DestroyWindow();

    // The message map: true when handled, the answer in result.
    virtual bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;
    // Called once after the window's last message (WM_NCDESTROY) has been
    // handled and every nested message of the window has returned. The object
    // is already detached; it may delete itself here.
    virtual void OnFinalMessage(HWND window) {}

protected:
    // The processing the message being handled would get without this
    // object: the next subclass (DefSubclassProc) or DefWindowProcW for an own
    // class. Valid inside ProcessWindowMessage; 0 for a window already gone.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message being handled now (valid inside ProcessWindowMessage).
    const MSG* GetCurrentMessage() const { return frames_ ? &frames_->message : nullptr; }

private:
    // One message of this object on the stack; the innermost is frames_.
    struct Frame {
        Frame* outer;
        MSG message;
        bool viaSubclass;
        bool objectDeleted;  // set by the destructor
    };

    static LRESULT CALLBACK OwnWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR refData);
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool viaSubclass);
    void Detach();

    HWND hwnd_ = nullptr;
    bool subclassed_ = false;
    int depth_ = 0;              // messages of this object on the stack
    bool finalPending_ = false;  // WM_NCDESTROY seen while nested
    Frame* frames_ = nullptr;
};
