/*
 * Turns the picture named by a property into the state image list of a list or tree view, and
 * keeps track of who has to destroy that list. Load goes through LoadImage, which yields a scaled
 * picture or null, and MakeStateImages, which flattens and cuts it. Only when both succeed are
 * images_, window_ and owned_ set, so a failed Load leaves the source as it was and may be
 * repeated. The destructor relies on these three fields.
 */
#include "stubs/setup/controls/CheckBoxImageSource.h"

#include "platform/core/PathUtil.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/IsInstallerIdentifier.h"

namespace {

const wchar_t* DefaultProperty(CheckBoxImageSource::Target target) {
    return target == CheckBoxImageSource::Target::Tree ? CheckBoxImageSource::kTreeProperty
                                                       : CheckBoxImageSource::kListProperty;
}

HIMAGELIST CurrentStateImages(HWND window, CheckBoxImageSource::Target target) {
    if (target == CheckBoxImageSource::Target::Tree)
        return reinterpret_cast<HIMAGELIST>(SendMessageW(window, TVM_GETIMAGELIST, TVSIL_STATE, 0));
    return reinterpret_cast<HIMAGELIST>(SendMessageW(window, LVM_GETIMAGELIST, LVSIL_STATE, 0));
}

}  // namespace

CheckBoxImageSource::CheckBoxImageSource(ControlHost* host, Target target)
    : CheckBoxImageSource(host, target, DefaultProperty(target)) {}

CheckBoxImageSource::CheckBoxImageSource(ControlHost* host, Target target, std::wstring propertyName)
    : propertyName_(std::move(propertyName)), host_(host), target_(target) {}

CheckBoxImageSource::~CheckBoxImageSource() {
    if (!owned_ || !images_ || !window_ || !IsWindow(window_))
        return;
    // The window is asked first because another list may have been set since; that one must stay
    // in place. The source's own list is destroyed in either case, after the window has let go of
    // it.
    if (CurrentStateImages(window_, target_) == images_) {
        if (target_ == Target::Tree)
            SendMessageW(window_, TVM_SETIMAGELIST, TVSIL_STATE, 0);
        else
            SendMessageW(window_, LVM_SETIMAGELIST, LVSIL_STATE, 0);
    }
    ImageList_Destroy(images_);
}

BitmapPtr CheckBoxImageSource::LoadImage(const std::wstring& propertyName) const {
    MsiDbSupport* db = host_ ? host_->GetDbSupport() : nullptr;
    if (!db)
        return nullptr;
    const std::wstring name = db->GetProperty(propertyName);
    if (name.empty() || !IsInstallerIdentifier(name))
        return nullptr;
    const std::wstring path = GetBinaryFilePath(name);
    if (path.empty())
        return nullptr;
    BitmapPtr picture = LoadImageFromFile(PathUtil::AddLongPathPrefix(path).c_str());
    if (!picture || picture->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    BitmapPtr scaled = CreateDpiScaledBitmap(picture.get());
    if (!scaled || scaled->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    return scaled;
}

HIMAGELIST CheckBoxImageSource::MakeStateImages(Gdiplus::Bitmap& picture, COLORREF background) {
    // The height decides the size of every image: a strip 48 wide and 16 high gives three images
    // of 16 by 16.
    const int side = static_cast<int>(picture.GetHeight());
    if (side <= 0)
        return nullptr;
    HBITMAP flat = nullptr;
    // The colour is opaque (alpha 255), so see-through parts of the picture take on the window's
    // background instead of turning black in the flat bitmap.
    const Gdiplus::Color colour(255, GetRValue(background), GetGValue(background), GetBValue(background));
    if (picture.GetHBITMAP(colour, &flat) != Gdiplus::Ok || !flat)
        return nullptr;
    // The image list copies the pixels it is given, so the bitmap may be freed on return. The list
    // itself is freed on the failing paths and handed to the caller only by Detach.
    ScopedBitmap bitmap(flat);
    ScopedImageList list(ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 1, 1));
    if (!list)
        return nullptr;
    // Cut from the left into squares; columns past the last whole square
    // are dropped by the image list.
    if (ImageList_Add(list.Get(), bitmap.Get(), nullptr) < 0)
        return nullptr;
    return list.Detach();
}

bool CheckBoxImageSource::Load(HWND window, COLORREF background) {
    // Loading happens once in the life of the source: later calls succeed without looking at the
    // window or background they are given.
    if (images_)
        return true;
    if (!window)
        return false;
    BitmapPtr picture = LoadImage(propertyName_);
    if (!picture)
        return false;
    HIMAGELIST list = MakeStateImages(*picture, background);
    if (!list)
        return false;
    images_ = list;
    window_ = window;
    if (target_ == Target::Tree) {
        owned_ = true;
        SendMessageW(window, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(list));
        return true;
    }
    // A list that shares its image lists leaves them to their maker.
    owned_ = (GetWindowLongW(window, GWL_STYLE) & LVS_SHAREIMAGELISTS) != 0;
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(window, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(list)));
    // The list made its own check-box images for LVS_EX_CHECKBOXES and no
    // longer holds them once replaced.
    if (previous && previous != list && !owned_)
        ImageList_Destroy(previous);
    return true;
}
