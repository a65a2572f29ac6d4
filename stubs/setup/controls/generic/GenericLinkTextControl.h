#pragma once
// The base of controls that show a text with one link in it, on a STATIC
// window run by a HyperLinkWindow whose layout and painting it replaces: the
// text before the link, the link and the text after it, which continues on
// the link's line for "break count" characters and then on the next line. A
// "<br/>" after the link fixes that count; without one it is found from the
// width at the first layout.
#include "platform/ui/HyperLinkWindow.h"
#include "stubs/setup/nativeui/NativeControl.h"
#include <cstddef>
#include <functional>
#include <string>

class GenericLinkTextControl : public NativeControl {
public:
    GenericLinkTextControl(ControlHost* host, NativeControl* parent);
    // The link window gives the window back before the base destroys it.
    ~GenericLinkTextControl() override;

    // NativeControl::Init; the normal font and colour of the unnamed text
    // style; with a text style the link font and both link colours are the
    // style's, else the link font is the normal font underlined; tags are
    // used, mouse messages not relayed to the tooltip, and a visited link
    // keeps the link colour.
    void Init() override;

    // The label from markup: with both "<br/>" and "</a>" in it, every
    // "<br/>" is removed and the break count fixed by the first of each
    // (StripLineBreaks). False when the label could not be copied.
    virtual bool SetMarkup(const std::wstring& text);
    // The link rectangle (and the break count when it is not fixed yet).
    // Nothing without a window or without label and URL.
    virtual void CalcLabelRect();
    // Draws the label on dc (background already filled).
    virtual void DoPaint(HDC dc);
    // The larger height of "NS" in the normal and the link font, measured in
    // the client rectangle; -1 without label and URL or when the window does
    // not paint its label.
    virtual int GetLineHeight();
    // The link was activated (a click, Enter or Space); the base opens the
    // link window's target with the shell.
    virtual void Navigate();

    HyperLinkWindow& GetLinkWindow() { return link_; }
    int GetBreakCount() const { return breakCount_; }
    void SetBreakCount(int count) { breakCount_ = count; }
    COLORREF GetNormalTextColor() const { return normalTextColor_; }

    // The label of markup with every "<br/>" removed when it has both
    // "<br/>" and "</a>"; breakCount is then the number of characters
    // between the end of the first "</a>" and the first "<br/>", or -1 when
    // that "<br/>" comes before the end of the "</a>". Otherwise markup
    // whole, breakCount unchanged.
    static std::wstring StripLineBreaks(const std::wstring& markup, int& breakCount);
    // How many characters of after stay on the link's line: after is cut at
    // each blank, tab, CR or LF from its second character on; fits(n) tells
    // whether the first n characters fit on the line. One more than the last
    // cut whose piece fits (the search ends at the first that does not), 0
    // when the first does not; the whole length when every piece and the
    // whole text fit.
    static int CountOnLinkLine(const std::wstring& after, const std::function<bool(size_t)>& fits);

protected:
    // Subclasses window with the link window part; called by Create after
    // the window is this control's.
    bool AttachLinkWindow(HWND window);

private:
    // The link window part: its layout, painting and activation are the
    // control's.
    class LinkWindow : public HyperLinkWindow {
    public:
        explicit LinkWindow(GenericLinkTextControl& owner) : owner_(owner) {}
        void CalcLabelRect() override { owner_.CalcLabelRect(); }
        void DoPaint(HDC dc) override { owner_.DoPaint(dc); }
        void Navigate() override { owner_.Navigate(); }

    private:
        GenericLinkTextControl& owner_;
    };

    LinkWindow link_;
    COLORREF normalTextColor_ = 0;
    int breakCount_ = -1;
};
