/*
 * Hands the element a copy of an image, so the holder's own bitmap can change or go without
 * affecting what is drawn; until SetSink has run, images are dropped.
 */
#include "stubs/setup/controls/generic/ElementImageHolder.h"

ElementImageHolder::ElementImageHolder(ControlHost* controlHost) : ImageHolder(controlHost) {}

void ElementImageHolder::SetSink(Sink sink, bool mirror) {
    sink_ = std::move(sink);
    mirror_ = mirror;
}

void ElementImageHolder::SetImage(int index, Gdiplus::Bitmap* image) {
    if (!sink_)
        return;
    BitmapPtr copy = CopyImage(image);
    if (copy && mirror_)
        MirrorBitmapHorizontally(copy.get());
    sink_(index, std::move(copy));
}

BitmapPtr ElementImageHolder::CopyImage(Gdiplus::Bitmap* image) {
    if (!image)
        return nullptr;
    const INT width = static_cast<INT>(image->GetWidth());
    const INT height = static_cast<INT>(image->GetHeight());
    BitmapPtr copy(image->Clone(0, 0, width, height, PixelFormat32bppARGB));
    // Clone can return an object that failed; it is passed on as null.
    if (copy && copy->GetLastStatus() != Gdiplus::Ok)
        copy.reset();
    return copy;
}
