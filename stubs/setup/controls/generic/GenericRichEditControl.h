#pragma once
// The base of the controls drawn by a "RichEdit20W" window (styled edits,
// the styled path and masked edits, the scrollable text). With the custom
// colours of the package's visual style it draws a one-pixel border in the
// style's colours, fades background and border between the normal and hover
// colours while the mouse comes and goes, paints its own disabled state and
// shows a placeholder text while empty. It checks numeric input and saves
// the text to the property on every change.
//
// RICHED20.DLL must be loaded before the window is made (the program loads it
// at start). UI thread only.
#include "platform/core/CueBanner.h"
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/ControlVisualStyle.h"
#include "stubs/setup/nativeui/EditControlBase.h"
#include "stubs/setup/nativeui/FrameAnimation.h"
#include <windows.h>
#include <cstdint>
#include <memory>
#include <string>

class GenericRichEditControl : public EditControlBase,
                               private FrameAnimationTimer,
                               private FrameAnimationListener {
public:
    // The fade's frame rate and last frame (13 frames, about a third of a second).
    static constexpr int kFadeFrameRate = 35;
    static constexpr int kFadeLastFrame = 12;

    GenericRichEditControl(ControlHost* host, NativeControl* parent);
    // Stops the fade, then destroys the window while this object's map still
    // answers its last messages.
    ~GenericRichEditControl() override;

    // The base rules, then ES_READONLY with the extended attribute 0x1.
    void AdjustCreateStyles(DWORD& style, DWORD& exStyle) override;
    // NativeControl::Init and the visual style; the number-tip texts. With
    // custom colours also: the fade's timer (while the hover effect is on),
    // the frame recalculated, the normal fill as background, the disabled
    // font and the placeholder.
    void Init() override;

    // Frame, border, fade, hover, painting, number check and change saving;
    // what it leaves goes on to the base map.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // A "RichEdit20W" child of parent at rect (null: all zeros) with the
    // parent's font and the event mask ENM_CHANGE | ENM_UPDATE, subclassed
    // into this object and kept as the rich-edit window. Null (nothing left
    // behind) when the control has a window or it cannot be made.
    HWND CreateRichEditWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style, DWORD exStyle);

    // DdxSave unless the loading counter is up.
    void OnChange();
    // With the integer flag, a text holding anything but decimal digits
    // shows the number balloon, keeps only its digits and puts the caret at
    // the end. A nested call (the text set here) does nothing.
    void ValidateNumber();

    HWND GetRichEditWindow() const { return richEdit_; }
    bool HasCustomColors() { return visualStyle_.HasCustomColors(); }
    bool IsMouseOver() const { return mouseOver_; }
    const FrameAnimation& GetFadeAnimation() const { return fade_; }
    const CueBanner* GetPlaceholder() const { return placeholder_.get(); }
    HFONT GetDisabledFont() const { return disabledFont_.Get(); }
    const std::wstring& GetFontFace() const { return fontFace_; }
    const std::wstring& GetTipTitle() const { return tipTitle_; }
    const std::wstring& GetTipMessage() const { return tipMessage_; }
    bool GetIntegerFlag() const { return integer_; }
    // The colour the one-pixel border is drawn in now: the disabled one, else
    // hover while focused or under the mouse (between the two while the fade
    // runs unfocused), else normal; normal without the hover effect.
    COLORREF GetBorderColor();

    // Each of red, green and blue of from * (1 - x) + to * x, x = frame /
    // lastFrame, truncated; from for lastFrame <= 0.
    static COLORREF BlendColor(COLORREF from, COLORREF to, int frame, int lastFrame);
    // The fill with each of red, green and blue lowered by 5 (modulo 256)
    // when not 0, set to 5 when 0.
    static COLORREF PlaceholderBackground(COLORREF fill);
    // The ARGB colour 0xAARRGGBB as COLORREF.
    static COLORREF ArgbToColorRef(uint32_t argb);

protected:
    // SetWindowPos with SWP_FRAMECHANGED, then a frame redraw with update.
    void RecalculateFrame();
    // RedrawWindow with RDW_FRAME | RDW_INVALIDATE.
    void RedrawFrame();
    // A visual-style colour as COLORREF (black when there is none).
    COLORREF StyleColor(int part, int state);
    // A new copy of font (of DEFAULT_GUI_FONT when null), with italics on
    // when italic is set, else as the font has them; the caller owns it.
    static HFONT CopyFont(HFONT font, bool italic);

    void SetIntegerFlag(bool on) { integer_ = on; }
    void SetHoverEffect(bool on) { hoverEffect_ = on; }
    bool GetHoverEffect() const { return hoverEffect_; }
    void ReplaceDisabledFont(HFONT font) { disabledFont_.Reset(font); }
    // Custom colours together with the hover effect.
    bool IsHoverOn() { return hoverEffect_ && HasCustomColors(); }

private:
    // FrameAnimationTimer: a timer of the control's window whose identifier
    // is the animation's address.
    void Start(UINT intervalMs, FrameAnimation* animation) override;
    void Stop(FrameAnimation* animation) override;
    // FrameAnimationListener: every frame sets the blended background and
    // redraws the frame.
    void OnStart(FrameAnimation*) override {}
    void OnFrame(FrameAnimation* animation) override;
    void OnStop(FrameAnimation*, bool) override {}

    void OnNcCalcSize(WPARAM wParam, LPARAM lParam);
    void DrawBorder(HWND window);
    bool OnPaint(HWND window);
    void PaintDisabled(HWND window);

    HWND richEdit_ = nullptr;
    bool mouseOver_ = false;
    bool hoverEffect_ = true;
    FrameAnimation fade_;
    bool integer_ = false;
    bool validating_ = false;
    std::wstring tipTitle_;
    std::wstring tipMessage_;
    ScopedFont disabledFont_;
    std::wstring fontFace_ = L"Tahoma";
    int fontSize_ = 9;
    ControlVisualStyle visualStyle_;
    ScopedFont placeholderFont_;
    std::unique_ptr<CueBanner> placeholder_;
};
