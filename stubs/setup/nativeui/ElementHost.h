#pragma once
// The window that hosts windowless visual elements: it paints them into one
// memory device context, routes mouse, keyboard, focus and mnemonic input to
// them, keeps their tooltips and lends them its timer for their frame
// animations. The elements are not owned: each is attached by its control
// and removed (by its destructor at the latest) before it goes. UI thread only.
#include "platform/ui/WindowBase.h"
#include "stubs/setup/nativeui/FrameAnimation.h"
#include <windows.h>
#include <list>
#include <set>
#include <string>

class VisualElement;

// Posted to the host: wParam the element, lParam its argument.
constexpr UINT kMsgElementPosted = WM_USER + 31;

class ElementHost : public WindowBase, public FrameAnimationTimer {
public:
    // The own window class of the hosts.
    static constexpr const wchar_t* kClassName = L"TwElementHost";

    explicit ElementHost(int tooltipMaxWidth = 300);
    // The elements left are told that the host is gone; the tooltip window
    // and the host window are destroyed.
    ~ElementHost() override;

    // Creates the host window (WS_CHILD | WS_CLIPSIBLINGS plus style) of the
    // own class; null when it fails (the last error tells why).
    HWND CreateHost(HWND parent, const RECT& rect, DWORD style = WS_VISIBLE, UINT id = 0);

    // The host interface of the elements.
    HWND GetWindow() const { return GetHwnd(); }
    // Appends the element; a tab-stop element gives the window WS_TABSTOP and
    // WS_GROUP; the element takes the host's cue states.
    void AddElement(VisualElement* element);
    // Takes the element out of the list (focus, mouse and tooltip included).
    void RemoveElement(VisualElement* element);
    // InvalidateRect without erasing; nothing without a window.
    void Invalidate(const RECT& rect);
    FrameAnimationTimer* GetTimer() { return this; }
    RECT GetClientRect() const;
    void SetTooltipWidth(int width);
    void SetTooltipColors(COLORREF text, COLORREF background);
    void AddTooltip(VisualElement* element);
    void RemoveTooltip(VisualElement* element);
    // A rectangle of the host window in the parent window's window-relative
    // coordinates.
    RECT MapToParent(const RECT& rect) const;
    // Extends the parent's glass frame (composition only) and sets the glass
    // rectangle to the client rectangle cut to top's height.
    void ExtendGlass(int left, int right, int top, int bottom);
    RECT GetGlassRect() const { return glassRect_; }
    void SetFocusTo(VisualElement* element);
    // Posts kMsgElementPosted; the element is looked up when it arrives.
    void PostToElement(VisualElement* element, LPARAM argument);
    // Shows the window when any element is visible, hides it otherwise.
    void UpdateVisibility();
    bool AnyVisible() const;

    // The next tab-stop element after the given one (null: from the start),
    // enabled and visible; wraps only when the dialog's next tab item after
    // the host is the host itself. Null when none.
    VisualElement* NextTabStop(VisualElement* element) const;
    VisualElement* GetFocusedElement() const { return focused_; }
    bool Contains(const VisualElement* element) const;

    // FrameAnimationTimer: SetTimer / KillTimer with the animation's address
    // as id; WM_TIMER steps only animations started here and not stopped.
    void Start(UINT intervalMs, FrameAnimation* animation) override;
    void Stop(FrameAnimation* animation) override;

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    static bool Usable(const VisualElement* element);
    VisualElement* FirstTabStop() const;
    VisualElement* MnemonicElement() const;
    std::wstring JoinedText() const;
    void Paint(HDC target, const RECT& client, bool erase);
    void MoveFocus(VisualElement* element);
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);
    void OnMouseMove(POINT point, WPARAM keys);
    void OnButtonDown(POINT point, int button);
    void OnButtonUp(POINT point, int button);
    LRESULT OnGetText(WPARAM size, wchar_t* buffer) const;
    void OnUpdateUiState(WPARAM wParam);
    void EnsureTooltip();

    std::list<VisualElement*> elements_;
    VisualElement* focused_ = nullptr;
    VisualElement* underMouse_ = nullptr;
    bool swallowChar_ = false;
    HWND tooltip_ = nullptr;
    int tooltipMaxWidth_;
    bool customTooltipColors_ = false;
    COLORREF tooltipText_ = 0;
    COLORREF tooltipBackground_ = 0;
    RECT glassRect_ = {};
    bool focusCues_ = false;
    bool acceleratorCues_ = false;
    std::set<FrameAnimation*> running_;
};
