#pragma once
// The second face of the glass-extender element, through which the frame
// painters use it as the dialog's caption element. They receive it as a
// VisualElement (ControlHost::SetCaptionElement) and reach this interface by
// dynamic_cast.
#include <windows.h>

class CaptionElement {
public:
    virtual void SetGlass(bool glass) = 0;
    // The element's rectangle in the dialog window's coordinates.
    virtual RECT GetRectInDialog() const = 0;
    // Active takes image 0, inactive image 1; a change redraws.
    virtual void SetActive(bool active) = 0;
    // Extends the glass by the element's height again and redraws.
    virtual void ExtendGlassAgain() = 0;

protected:
    ~CaptionElement() = default;
};
