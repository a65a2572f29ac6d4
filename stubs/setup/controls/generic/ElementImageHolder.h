#pragma once
// The image holder of an image-drawn control: each image the holder loads
// (and keeps) is handed to the control's element through a sink, which
// stores its own copy in the element's slot of that index.
#include "stubs/setup/nativeui/ImageHolder.h"
#include <functional>

class ElementImageHolder : public ImageHolder {
public:
    using Sink = std::function<void(int index, BitmapPtr image)>;

    // controlHost is not owned.
    explicit ElementImageHolder(ControlHost* controlHost);

    // Set before LoadImageFile. mirror: each copy is mirrored horizontally
    // first (a right-to-left element).
    void SetSink(Sink sink, bool mirror);
    // A copy of the image to the sink; null passes null.
    void SetImage(int index, Gdiplus::Bitmap* image) override;

    // A 32-bit ARGB copy of the image; none for none.
    static BitmapPtr CopyImage(Gdiplus::Bitmap* image);

private:
    Sink sink_;
    bool mirror_ = false;
};
