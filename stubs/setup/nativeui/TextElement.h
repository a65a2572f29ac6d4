#pragma once
// The glass text element: its text in DrawText format flags; plain outside
// the host's glass rectangle, with a glow on glass.
#include "stubs/setup/nativeui/VisualElement.h"

class TextElement : public VisualElement {
public:
    int GetKind() const override { return -1; }
    // Transparent inside the rectangle (a glass band stays draggable).
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    void SetFormat(UINT format) { format_ = format; }
    UINT GetFormat() const { return format_; }

private:
    UINT format_ = DT_LEFT | DT_TOP | DT_WORDBREAK;
};
