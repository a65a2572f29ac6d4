/*
 * Owns the frames cut from one image strip and the glass element that shows them; the element gets
 * raw pointers to bitmaps kept in images_. CreateGlassElement works out the image name and gives
 * it to LoadImageFile, which drops the old frames, loads and cuts the strip, and passes each frame
 * on through SetImage. Since the bitmaps belong to the holder, the element's slots are emptied
 * before the frames are freed.
 */
#include "stubs/setup/nativeui/ImageHolder.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/DpiScaling.h"
#include "stubs/setup/nativeui/ElementHost.h"
#include "stubs/setup/nativeui/GlassExtenderElement.h"
#include "stubs/setup/nativeui/NativeUiSeams.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "platform/core/PathUtil.h"

ImageHolder::ImageHolder(ControlHost* controlHost) : controlHost_(controlHost) {}

ImageHolder::~ImageHolder() {
    // The dialog has to let go of the element before it is deleted, or it would keep a dangling
    // pointer.
    if (controlHost_)
        controlHost_->SetCaptionElement(nullptr);
    element_.reset();
    ClearImages();
}

void ImageHolder::SetImage(int index, Gdiplus::Bitmap* image) {
    if (element_)
        element_->SetImage(index, image);
}

void ImageHolder::CreateGlassElement(ElementHost* host, const RECT& rect, const std::wstring& propertyName) {
    if (element_)
        return;
    element_ = std::make_unique<GlassExtenderElement>();
    if (controlHost_)
        controlHost_->SetCaptionElement(element_.get());
    element_->Attach(host, rect, true, true);
    MsiDbSupport* db = controlHost_ ? controlHost_->GetDbSupport() : nullptr;
    if (!db)
        return;
    std::wstring name = db->FormatText(db->GetProperty(propertyName));
    if (element_->IsRightToLeft() && !name.empty() && !GetBinaryFilePath(L"rtlo" + name).empty())
        name = L"rtlo" + name;
    LoadImageFile(name, 3, false);
}

void ImageHolder::LoadImageFile(const std::wstring& name, int count, bool scaleToDpi) {
    if (name.empty())
        return;
    // The old frames go before the new file is tried, so a failed load leaves no images at all.
    ClearImages();
    std::wstring path = GetBinaryFilePath(name);
    if (path.empty())
        return;
    BitmapPtr image = LoadImageFromFile(PathUtil::AddLongPathPrefix(path).c_str());
    if (!image || image->GetLastStatus() != Gdiplus::Ok)
        return;
    // The whole strip is scaled before the cut; if scaling fails, the unscaled strip is used.
    if (scaleToDpi && GetNativeUiSeams().screenDpi() != 96) {
        BitmapPtr scaled = CreateDpiScaledBitmap(image.get());
        if (scaled)
            image = std::move(scaled);
    }
    std::vector<BitmapPtr> frames;
    SplitImageStrip(image.get(), count, frames);
    image.reset();
    for (size_t i = 0; i < frames.size(); ++i) {
        images_.push_back(std::move(frames[i]));
        // The pointer stays valid when images_ grows, because only the owning pointers move, not
        // the bitmaps.
        SetImage(static_cast<int>(i), images_.back().get());
    }
}

void ImageHolder::ClearImages() {
    if (element_)
        for (int i = 0; i < GlassExtenderElement::kImageCount; ++i)
            element_->SetImage(i, nullptr);
    images_.clear();
}
