#pragma once
// An image-skinned window frame: the package names the border, caption and
// button images in TW_CF_ properties; this painter loads and measures them,
// places the buttons, hit-tests the non-client area, draws the frame with
// the caption icon and title, and fades the buttons' hover state in and out
// on its timer host (the DialogFrame). UI thread only.
#include "stubs/setup/nativeui/CustomFrameLayout.h"
#include "stubs/setup/nativeui/CustomFrameParts.h"
#include "stubs/setup/nativeui/FrameAnimation.h"
#include "stubs/setup/nativeui/FramePainter.h"
#include "stubs/setup/nativeui/SkinImage.h"
#include <windows.h>
#include <string>

class MsiDbSupport;
class TextStyleCache;

class CustomFrame : public FramePainter, public FrameAnimationListener {
public:
    // Both fades: 35 frames a second over 12 steps, not looping.
    static constexpr int kFadeFrameRate = 35;
    static constexpr int kFadeSteps = 12;

    // skinName: the value of TW_CF_ + the dialog's name (may be empty). Sets
    // the defaults and reads the window's style flags; nothing is loaded yet.
    // textStyles and timer may be null (no title style; fades without ticks).
    CustomFrame(MsiDbSupport& dbSupport, TextStyleCache* textStyles, FrameAnimationTimer* timer, HWND window,
                std::wstring skinName, bool dragFromAnyPoint);
    CustomFrame(MsiDbSupport& dbSupport, HWND window, std::wstring skinName, bool dragFromAnyPoint)
        : CustomFrame(dbSupport, nullptr, nullptr, window, std::move(skinName), dragFromAnyPoint) {}
    // Stops both fades (their timers with them) before anything goes.
    ~CustomFrame() override;
    CustomFrame(const CustomFrame&) = delete;
    CustomFrame& operator=(const CustomFrame&) = delete;

    // LoadImages, MeasureParts(dpi), ReadPlacementProperties.
    void Initialize(int dpi);

    // TW_CF_ + skin name + part name; when a skin name is set and that value
    // is empty, TW_CF_ + part name.
    std::wstring GetPartProperty(const std::wstring& partName) const;
    // Each part whose property is not empty gets the image of that Binary
    // row's extracted file; a file that does not load leaves the part as it
    // was.
    void LoadImages();
    // Measures the part images held now (a missing one measures 0); off
    // 96 dpi the caption and button sizes are scaled, the borders are not.
    void MeasureParts(int dpi);
    // Button spacing and position from their properties; after MeasureParts.
    void ReadPlacementProperties();
    // The property's decimal value from 0 to 29 (anything else: defaultValue)
    // as a percentage of the caption height, or of caption height plus top
    // border when the buttons are placed from the frame top; in pixels.
    int GetPercentProperty(const std::wstring& name, int defaultValue) const;

    // FramePainter.
    bool UsesSystemFrame() const override { return false; }
    // Grows the window once when its client area would shrink under the
    // frame's margins, re-reads the style flags, turns the system's
    // non-client rendering off (Vista or later) and refreshes the frame,
    // reads the title style (once) and hands the fades the timer host.
    void Apply() override;
    // Re-reads the caption, minimize and maximize flags (and the small icon
    // and layout direction); answers whether a maximize box exists.
    bool OnLayoutChanged() override;
    // left, top, right, bottom non-client widths.
    RECT GetMargins() const override { return layout_.GetMargins(); }
    // Hit code of a point in window coordinates; handled false for a point
    // neither the frame nor the caption element claims (then HTCLIENT).
    LRESULT HitTest(POINT point, bool& handled) override;
    // Minimize (with a box) and close (with a caption): a state change stops
    // the button's fade, plays it forward from normal or inactive to hot and
    // back from hot. Maximize: stored only. Frame: a new activation state
    // sets all three buttons to it. What changed (everything when forced) is
    // drawn into dc, clipped to the button widened by one pixel.
    void Paint(HDC dc, int part, int state, bool force) override;
    // Keeps the element and turns its glass off (it draws its images).
    void SetCaptionElement(VisualElement* element) override;
    // The icon and title are no longer drawn.
    void HideCaptionIconAndText() override;

    // Draws the whole non-client area into dc (a window DC), the client area
    // left alone. Inactive border parts without an image use the active one.
    void DrawFrame(HDC dc);

    // TW_CF_TITLE_TEXT_STYLE's style name: "{" + one character + name + "}"
    // gives the name; a braced value too short for a name gives empty (the
    // DefaultUIFont style); any other value is the name itself.
    static std::wstring TitleStyleName(const std::wstring& value);

    // The part's rectangle (CustomFrameLayout::Part) in window coordinates.
    RECT GetPartRect(int part) const;
    // The part images (for loading and for tests that hand in images).
    SkinImage& GetPartImage(CustomFramePart part) { return parts_[part]; }
    const CustomFrameLayout& GetLayout() const { return layout_; }
    // The state of part 0, 1, 2 or 5 (the frame: 0 active, 1 inactive).
    int GetState(int part) const;
    // The fade of part 0 or 2, else null.
    FrameAnimation* GetAnimation(int part);
    HFONT GetTitleFont() const { return titleFont_; }
    COLORREF GetTitleColor() const { return titleColor_; }

private:
    // FrameAnimationListener: each frame redraws its button.
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation* animation) override;
    void OnStop(FrameAnimation* animation, bool interrupted) override;

    int GetWindowWidth() const;
    void RefreshSmallIcon();
    bool SetButtonState(int& current, FrameAnimation& animation, int state);
    void DrawClipped(HDC dc, const RECT* clip);
    void RedrawButton(int part);
    void DrawBorders(HDC dc, int width, int height) const;
    void DrawButton(HDC dc, int part);
    void DrawIconAndTitle(HDC dc, int width);
    const SkinImage& BorderImage(CustomFramePart activePart) const;
    void ReadTitleStyle();

    MsiDbSupport& dbSupport_;
    TextStyleCache* textStyles_;
    FrameAnimationTimer* timer_;
    HWND window_;
    std::wstring skinName_;
    CustomFrameLayout layout_;
    HFONT titleFont_ = nullptr;
    COLORREF titleColor_ = 0;
    bool titleStyleRead_ = false;
    VisualElement* captionElement_ = nullptr;
    bool captionHidden_ = false;
    int closeState_ = kNormal;
    int minimizeState_ = kNormal;
    int maximizeState_ = kNormal;
    int activation_ = kNormal;
    SkinImage parts_[kCustomFramePartCount];
    SkinImage maximizeImages_[kCustomFrameMaximizeImageCount];
    SkinImage fade_;
    FrameAnimation minimizeAnimation_;
    FrameAnimation closeAnimation_;
};
