#pragma once
// The glass icon's image element: an image drawn at its DPI-scaled size,
// placed in the rectangle by its alignments (0 near, 1 centre, 2 far).
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"

class ImageElement : public VisualElement {
public:
    int GetKind() const override { return -1; }
    // The image's DPI-scaled size (zero without an image).
    SIZE GetSize() const override;
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    void SetAlignment(int horizontal, int vertical) { horizontal_ = horizontal; vertical_ = vertical; }
    void SetImage(BitmapPtr image) { image_ = std::move(image); }
    Gdiplus::Bitmap* GetImage() const { return image_.get(); }

protected:
    // The size placed in the rectangle by the alignments (only where it is
    // smaller than the rectangle).
    RECT PlaceInRect(SIZE size) const;

private:
    int horizontal_ = 1;
    int vertical_ = 1;
    BitmapPtr image_;
};
