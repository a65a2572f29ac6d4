#pragma once
// The glass icon's icon element: an icon (owned) drawn with DrawIconEx at an
// explicit size, or else at a square of the rectangle's smaller side.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/ImageElement.h"

class IconElement : public ImageElement {
public:
    SIZE GetSize() const override;
    void Draw(HDC dc) override;

    void SetIcon(HICON icon) { icon_.Reset(icon); }
    HICON GetIcon() const { return icon_.Get(); }
    // 0 or less: the square of the rectangle's smaller side.
    void SetIconSize(int size) { size_ = size; }

private:
    ScopedIcon icon_;
    int size_ = 0;
};
