#pragma once
// The band at the top of a glass dialog: three images (0 active, 1 inactive,
// 2 under composition; not owned: ImageHolder keeps them), drawn stretched
// over the rectangle; with its glass flag it extends the dialog's glass by
// its height.
#include "stubs/setup/nativeui/CaptionElement.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include "stubs/setup/nativeui/VisualElement.h"

class GlassExtenderElement : public VisualElement, public CaptionElement {
public:
    static constexpr int kImageCount = 3;

    // With the glass flag, ExtendGlass(0, 0, height, 0) on the host.
    bool Attach(ElementHost* host, const RECT& rect, bool visible, bool enabled) override;
    int GetKind() const override { return -1; }
    int HitTest(POINT point, bool& claimed) override;
    void Draw(HDC dc) override;

    void SetImage(int index, Gdiplus::Bitmap* image);
    Gdiplus::Bitmap* GetImage(int index) const;
    int GetImageIndex() const { return index_; }
    bool IsGlass() const { return glass_; }

    void SetGlass(bool glass) override { glass_ = glass; }
    RECT GetRectInDialog() const override;
    void SetActive(bool active) override;
    void ExtendGlassAgain() override;

private:
    Gdiplus::Bitmap* images_[kImageCount] = {};
    int index_ = 0;
    bool glass_ = false;
};
