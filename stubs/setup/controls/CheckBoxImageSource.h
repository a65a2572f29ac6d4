#pragma once
// The check boxes of a list or tree drawn from a picture strip of the
// package: a property names a Binary row whose picture is cut into squares
// as tall as the picture, the first drawn for unchecked items, the second
// for checked ones. Without the property, or when the picture cannot be
// loaded, the window keeps the system's check boxes.
//
// The list instance hands the image list to the list view (LVSIL_STATE),
// which owns it from then on unless the list shares its image lists; the
// tree instance hands it to the tree view (TVSIL_STATE), which never owns
// image lists, so the source keeps it and takes it back from the window
// before destroying it. UI thread only.
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/ImageOperations.h"
#include <windows.h>
#include <commctrl.h>
#include <string>

class ControlHost;

class CheckBoxImageSource {
public:
    enum class Target { List, Tree };

    static constexpr const wchar_t* kListProperty = L"TW_CHECK_BOX_IMAGES";
    static constexpr const wchar_t* kTreeProperty = L"TW_TREE_CHECK_BOX_IMAGES";

    // host is not owned and outlives the source. The list instance reads
    // kListProperty, the tree instance kTreeProperty.
    CheckBoxImageSource(ControlHost* host, Target target);
    CheckBoxImageSource(ControlHost* host, Target target, std::wstring propertyName);
    // Takes a kept image list back from the window (when it still shows it)
    // and destroys it. Destroy the source while the window exists: a tree
    // view with TVS_CHECKBOXES may destroy its state list with itself under
    // Wine, so a list kept for a window that is gone is left alone.
    ~CheckBoxImageSource();
    CheckBoxImageSource(const CheckBoxImageSource&) = delete;
    CheckBoxImageSource& operator=(const CheckBoxImageSource&) = delete;

    // True when the state images were loaded, now or before. Otherwise the
    // picture named by the property (LoadImage) is laid on background,
    // cut into squares of its height (32-bit colour with mask) and set as the
    // window's state image list.
    bool Load(HWND window, COLORREF background);

    // The picture the property names, scaled for the screen: none for an
    // empty value, a value that is no installer identifier, a Binary row
    // that cannot be extracted or a file that is no picture.
    BitmapPtr LoadImage(const std::wstring& propertyName) const;

    // An image list of squares as tall as the picture, the picture laid on
    // background and added as one strip; null when it cannot be made.
    static HIMAGELIST MakeStateImages(Gdiplus::Bitmap& picture, COLORREF background);

    // The state image list once loaded (the window may own it), else null.
    HIMAGELIST GetImageList() const { return images_; }
    const std::wstring& GetPropertyName() const { return propertyName_; }

private:
    std::wstring propertyName_;
    ControlHost* host_;
    Target target_;
    HIMAGELIST images_ = nullptr;
    // The window it was handed to, and whether this source still owns it.
    HWND window_ = nullptr;
    bool owned_ = false;
};
