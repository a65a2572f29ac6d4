#pragma once
// A text with a link on a STATIC window: the window is subclassed, drawn by
// this object and activated by a click on the link or by Enter or Space
// while it has the focus. The label is either plain (all of it is the link)
// or, with kUseTags, "before<a>link</a>after" (tags in any case), the link
// drawn in the link font and colour and the rest in the normal font.
//
// Layout (CalcLabelRect), painting (DoPaint) and activation (Navigate) are
// virtual so that a derived window can replace them; the defaults measure
// and draw the whole label as the link and open the target with the shell.
//
// Fonts: the normal font is the window's font when it is attached (else a
// font made from the icon-title font); the link font is an underlined copy
// of it unless one is set. Fonts this object made are its own and are
// deleted with it or with its window; fonts handed in stay the caller's.
// UI thread only.
#include "platform/core/GdiHolders.h"
#include "platform/core/ScopedGeneric.h"
#include "platform/ui/WindowBase.h"
#include <windows.h>
#include <string>

class HyperLinkWindow : public WindowBase {
public:
    // Extended styles.
    static constexpr DWORD kUnderlineHover = 0x2;  // the link is underlined only under the mouse
    static constexpr DWORD kUseTags = 0x10;
    static constexpr DWORD kNoTooltip = 0x40;      // mouse messages are not relayed to the tooltip
    static constexpr DWORD kSingleLine = 0x100;

    // ShellExecuteW's form.
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

    HyperLinkWindow() = default;
    // Gives the window back and deletes the tooltip window and the own fonts.
    ~HyperLinkWindow() override;

    // Subclasses a window of this thread (a STATIC) and sets up: SS_NOTIFY
    // added (a STATIC without it is transparent to the mouse), the hand
    // cursor, the fonts, a tooltip window, the label from the window text
    // when none is set, the link and visited colours from "Anchor Color" and
    // "Anchor Color Visited" of HKCU\Software\Microsoft\Internet
    // Explorer\Settings when they are valid, then CalcLabelRect. False when
    // the window cannot be subclassed (nothing is changed then).
    bool Attach(HWND window);

    // The label: copied, laid out again and set as the window text. False
    // (the old label kept) when it cannot be copied.
    bool SetLabel(const std::wstring& label);
    const std::wstring& GetLabel() const { return label_; }
    // The target Navigate opens.
    bool SetHyperLink(const std::wstring& target);
    const std::wstring& GetHyperLink() const { return target_; }

    // Splits "before<a>link</a>after" (tags in any case). False when either
    // tag is missing (the parts are emptied).
    static bool GetLabelParts(const std::wstring& label, std::wstring& before, std::wstring& link,
                              std::wstring& after);
    // "r,g,b" of decimal numbers 0 to 255, blanks around them allowed. False
    // (colour unchanged) for anything else.
    static bool ParseAnchorColor(const std::wstring& text, COLORREF& color);

    HFONT GetNormalFont() const { return normalFont_; }
    HFONT GetLinkFont() const { return linkFont_; }
    bool OwnsLinkFont() const { return ownLinkFont_.IsValid(); }
    // WM_SETFONT's work: the font (not owned) becomes the normal font, an
    // own link font is made again from it. Null keeps the current font.
    void SetNormalFont(HFONT font);
    // A font of the caller's as the link font (an own link font is deleted).
    void SetLinkFont(HFONT font);
    // An underlined copy of the normal font as the own link font; false when
    // it cannot be made (the link font is then the normal font).
    bool MakeLinkFont();

    COLORREF GetLinkColor() const { return linkColor_; }
    void SetLinkColor(COLORREF color) { linkColor_ = color; }
    COLORREF GetVisitedColor() const { return visitedColor_; }
    void SetVisitedColor(COLORREF color) { visitedColor_ = color; }
    DWORD GetExtendedStyle() const { return extendedStyle_; }
    void SetExtendedStyle(DWORD style) { extendedStyle_ = style; }
    bool UsesTags() const { return (extendedStyle_ & kUseTags) != 0; }
    bool GetPaintLabel() const { return paintLabel_; }
    void SetPaintLabel(bool paint) { paintLabel_ = paint; }
    bool IsVisited() const { return visited_; }
    bool IsHover() const { return hover_; }
    const RECT& GetLinkRect() const { return linkRect_; }
    void SetLinkRect(const RECT& rect) { linkRect_ = rect; }
    HWND GetTooltip() const { return tooltip_.Get(); }
    // DT_SINGLELINE with kSingleLine, else DT_WORDBREAK.
    UINT GetLineFormat() const;

    // Lays the label out: the link rectangle.
    virtual void CalcLabelRect();
    // Draws the label on dc (the background is already filled).
    virtual void DoPaint(HDC dc);
    // The link was activated.
    virtual void Navigate();

    // The defaults: the whole label measured with the link font, centred for
    // SS_CENTER and right-aligned for SS_RIGHT; drawn with the link font and
    // colour (grey when disabled) and the focus rectangle.
    void CalcWholeLabelRect();
    void PaintWholeLabel(HDC dc);
    // Opens the target ("open", SW_SHOWNORMAL, no owner) through open; a
    // result above 32 marks the link visited and repaints. The result, 0
    // without a target.
    INT_PTR OpenHyperLink(ShellExecuteFunction open);

    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct WindowTraits {
        using Handle = HWND;
        static HWND Invalid() { return nullptr; }
        static void Release(HWND window) { ::DestroyWindow(window); }
    };

    void CreateTooltip();
    void ReadAnchorColors();
    void ReleaseResources();
    void Paint(HDC dc);
    bool IsOverLink(POINT client) const;

    std::wstring label_;
    std::wstring target_;
    HCURSOR cursor_ = nullptr;  // shared system cursor
    HFONT linkFont_ = nullptr;
    HFONT normalFont_ = nullptr;
    ScopedFont ownLinkFont_;
    ScopedFont ownNormalFont_;
    RECT linkRect_ = {};
    ScopedGeneric<WindowTraits> tooltip_;
    COLORREF linkColor_ = RGB(0, 0, 255);
    COLORREF visitedColor_ = RGB(128, 0, 128);
    DWORD extendedStyle_ = 0;
    bool paintLabel_ = true;
    bool visited_ = false;
    bool hover_ = false;
};
