#pragma once
// What draws a dialog's frame: the system frame's policy (SystemFramePolicy)
// or the image-skinned CustomFrame. DialogFrame holds one and does not care
// which. UI thread only.
#include <windows.h>

class VisualElement;

class FramePainter {
public:
    // Paint's parts: the minimise button, the maximise button, the close
    // button and the whole frame.
    enum Part { kMinimizePart = 0, kMaximizePart = 1, kClosePart = 2, kFramePart = 5 };
    // Paint's states (the frame part takes normal for active, inactive).
    enum State { kNormal = 0, kInactive = 1, kHot = 2, kPressed = 3 };

    virtual ~FramePainter() = default;

    virtual bool UsesSystemFrame() const = 0;
    // After creation and when desktop composition changes.
    virtual void Apply() = 0;
    // Re-reads the window's style flags; answers whether a maximise box exists.
    virtual bool OnLayoutChanged() = 0;
    // left, top, right, bottom non-client widths (all 0: the system's).
    virtual RECT GetMargins() const = 0;
    // Hit code of a point relative to the window's top-left; handled false
    // when the painter does not claim it.
    virtual LRESULT HitTest(POINT point, bool& handled) = 0;
    // Gives a part a state and repaints what changed into dc (a window DC);
    // force repaints even without a change.
    virtual void Paint(HDC dc, int part, int state, bool force) = 0;
    // The dialog's caption element (not owned), or null.
    virtual void SetCaptionElement(VisualElement* element) = 0;
    virtual void HideCaptionIconAndText() = 0;
};
