#pragma once
// A windowless drawn object living in an ElementHost: the host paints it,
// routes mouse, keys, focus and mnemonics to it and lends it its timer. The
// virtual operations below keep their slot order (the image controls and the
// frame painters rely on it). UI thread only.
#include <windows.h>
#include <string>
#include <vector>

class ElementHost;
class VisualElement;

// Told when an element is clicked (mouse, keys or mnemonic).
class ElementClickListener {
public:
    virtual void OnElementClick(VisualElement* element) = 0;

protected:
    ~ElementClickListener() = default;
};

// Style bits.
constexpr DWORD kElementStyleRightToLeft = 0x1;
constexpr DWORD kElementStyleFar = 0x4;  // image at the right / right-aligned

// Hit codes answered by HitTest (the WM_NCHITTEST values).
constexpr int kElementHitTransparent = HTTRANSPARENT;
constexpr int kElementHitClient = HTCLIENT;

// Mouse buttons of OnMouseDown / OnMouseUp.
enum ElementButton : int {
    kElementLeft = 1,
    kElementRight = 2,
    kElementLeftDouble = 5,
    kElementRightDouble = 6,
};

class VisualElement {
public:
    VisualElement();
    // Leaves the host (its list and tooltip) when still attached.
    virtual ~VisualElement();
    VisualElement(const VisualElement&) = delete;
    VisualElement& operator=(const VisualElement&) = delete;

    // Stores the host, rectangle (host client coordinates) and states, takes
    // style bit 1 from the host's WS_EX_LAYOUTRTL, joins the host's list (and
    // its tooltips when there is tooltip text); answers whether the host shows
    // any visible element now.
    virtual bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled);
    virtual ElementHost* GetHost() const;
    // Splits off further lines (multi-line only), finds the mnemonic ('&'
    // before a character other than '&'; upper-cased) and redraws when visible.
    virtual void SetText(const std::wstring& text);
    virtual const std::wstring& GetText() const;
    virtual void SetMultiLine(bool multiLine);
    virtual const std::vector<std::wstring>& GetFurtherLines() const;
    // The upper-case mnemonic, 0 when none.
    virtual wchar_t GetMnemonic() const;
    virtual void SetTextColor(COLORREF colour);
    virtual COLORREF GetTextColor() const;
    // The font is not owned.
    virtual void SetFont(HFONT font);
    virtual HFONT GetFont() const;
    virtual void SetStyle(DWORD style);
    virtual DWORD GetStyle() const;
    // 0 button, 1 default button, 5 check box; other kinds answer -1.
    virtual int GetKind() const = 0;
    virtual void SetRect(const RECT& rect);
    virtual RECT GetRect() const;
    virtual SIZE GetSize() const;
    // The hit code for a point inside the rectangle; claimed says whether the
    // element answers for it at all.
    virtual int HitTest(POINT point, bool& claimed) = 0;
    virtual void Draw(HDC dc) = 0;
    virtual void OnMouseDown(int x, int y, int button);
    virtual void OnMouseUp(int x, int y, int button);
    virtual void OnMouseMove(int x, int y, bool leftDown);
    virtual void OnMouseLeave();
    virtual void OnMouseWheel(int x, int y, WPARAM wheel);
    virtual void OnKeyDown(UINT key, LPARAM keyData);
    virtual void OnChar(WPARAM character, LPARAM keyData);
    // Redraws at once when asked.
    virtual void SetFocused(bool focused, bool redraw);
    virtual bool IsFocused() const;
    virtual void SetTabStop(bool tabStop);
    virtual bool IsTabStop() const;
    // Disabling clears the focus (no redraw); a change redraws.
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled() const;
    // A change adds or removes the tooltip tool and redraws.
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    virtual void SetPressed(bool pressed);
    virtual void Click();
    virtual void SetContentShown(bool shown);
    virtual bool IsContentShown() const;
    // True when the element set the cursor.
    virtual bool SetCursor();
    // The host's WM_USER + 31 for this element.
    virtual void OnPosted(LPARAM argument);
    // which: 0 focus cues, 1 accelerator cues. A change redraws.
    virtual void SetCue(int which, bool shown);
    virtual void SetDefault(bool isDefault);
    virtual bool IsDefault() const;
    virtual void SetHighContrast(bool highContrast, bool redraw);
    virtual bool IsHighContrast() const;

    // Redraws the rectangle widened by one pixel left and right, clipped to
    // the host's client rectangle. Nothing without a host.
    void Invalidate();
    void SetDisabledTextColor(COLORREF colour) { disabledTextColor_ = colour; }
    COLORREF GetDisabledTextColor() const { return disabledTextColor_; }
    // Set before Attach, or the host's tool is updated.
    void SetTooltipText(const std::wstring& text);
    const std::wstring& GetTooltipText() const { return tooltipText_; }
    void SetWantsArrows(bool wants) { wantsArrows_ = wants; }
    bool WantsArrows() const { return wantsArrows_; }
    bool FocusCuesShown() const { return focusCues_; }
    bool AcceleratorCuesShown() const { return acceleratorCues_; }
    bool IsRightToLeft() const { return (style_ & kElementStyleRightToLeft) != 0; }
    bool Contains(POINT point) const { return PtInRect(&rect_, point) != FALSE; }

    // Called by the host when it goes away before the element: the element
    // forgets it (and kinds stop the animations on its timer).
    void ForgetHost();

protected:
    // A kind's hook of ForgetHost.
    virtual void OnHostGone() {}
    // The rectangle mirrored across the host's client width when right-to-left.
    RECT MirrorForHost(const RECT& rect) const;

private:
    bool enabled_ = true;
    ElementHost* host_ = nullptr;
    std::wstring text_;
    bool multiLine_ = false;
    std::vector<std::wstring> furtherLines_;
    HFONT font_ = nullptr;
    COLORREF textColor_ = 0;
    COLORREF disabledTextColor_;
    DWORD style_ = 0;
    bool focused_ = false;
    bool tabStop_ = false;
    bool visible_ = true;
    RECT rect_ = {};
    std::wstring tooltipText_;
    wchar_t mnemonic_ = 0;
    bool contentShown_ = true;
    bool focusCues_ = false;
    bool acceleratorCues_ = false;
    bool highContrast_ = false;
    bool wantsArrows_ = false;
};
