#pragma once
// The DirectUI host control's images and its glass-extender element: the
// element is handed to the dialog as its caption element and takes the
// frames of one Binary image strip.
#include "stubs/setup/nativeui/ImageOperations.h"
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

class ControlHost;
class ElementHost;
class GlassExtenderElement;

class ImageHolder {
public:
    explicit ImageHolder(ControlHost* controlHost);
    // Tells the dialog there is no caption element any more, deletes the
    // element and the images.
    virtual ~ImageHolder();
    ImageHolder(const ImageHolder&) = delete;
    ImageHolder& operator=(const ImageHolder&) = delete;

    // Puts the image (kept in the holder's array) into the glass-extender
    // element's slot of that index, when the element exists.
    virtual void SetImage(int index, Gdiplus::Bitmap* image);
    // Once per holder: creates the element, makes it the dialog's caption
    // element, attaches it visible to the host with the rectangle, and loads
    // the Binary image named by the formatted value of the property (its
    // "rtlo" twin for a right-to-left element when extracted) as 3 frames.
    void CreateGlassElement(ElementHost* host, const RECT& rect, const std::wstring& propertyName);
    // Loads the Binary file of that name (nothing for an empty name or a
    // file that does not load), DPI-scaled first when asked and the screen
    // is not at 96 DPI, cut into count frames passed to SetImage.
    void LoadImageFile(const std::wstring& name, int count, bool scaleToDpi);
    // Deletes every image (the element's slots are emptied first).
    void ClearImages();

    GlassExtenderElement* GetGlassElement() const { return element_.get(); }
    size_t GetImageCount() const { return images_.size(); }

private:
    std::vector<BitmapPtr> images_;
    std::unique_ptr<GlassExtenderElement> element_;
    ControlHost* controlHost_;
};
