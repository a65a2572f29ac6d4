/*
 * Creates an IconElement sized from the control's attributes, then loads the icon that the text
 * style names into it. Create must run before Init: it hands the element to the base class and
 * keeps a raw pointer, from which Init reads the size to load and through which it sets the icon.
 * If Create stops early, the pointer stays null and Init does no more than the base work.
 */
#include "stubs/setup/controls/GlassIconControl.h"

#include "platform/core/PathUtil.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include "stubs/setup/nativeui/IconElement.h"

namespace {

constexpr int32_t kAttributeVisible = 0x1;
constexpr int32_t kAttributeFixedSize = 0x100000;
constexpr int32_t kAttributeIconSize16 = 0x200000;
constexpr int32_t kAttributeIconSize32 = 0x400000;

}  // namespace

GlassIconControl::GlassIconControl(ControlHost* host, NativeControl* parent) : ImageControl(host, parent) {}

int GlassIconControl::FixedIconSize(int32_t attributes) {
    if ((attributes & kAttributeFixedSize) == 0)
        return 0;
    const int32_t sizes = attributes & (kAttributeIconSize16 | kAttributeIconSize32);
    // The pair of size bits is tested before the single ones, as it means a third size: 0x700000
    // gives 48, 0x500000 gives 32, 0x300000 gives 16, and 0x100000 alone gives 0.
    if (sizes == (kAttributeIconSize16 | kAttributeIconSize32))
        return 48;
    if (sizes == kAttributeIconSize32)
        return 32;
    return sizes == kAttributeIconSize16 ? 16 : 0;
}

void GlassIconControl::Create() {
    RECT rect = {};
    if (!PrepareElement(rect))
        return;
    auto element = std::make_unique<IconElement>();
    element->SetIconSize(FixedIconSize(GetAttributes()));
    icon_ = element.get();
    AttachElement(std::move(element), rect, (GetAttributes() & kAttributeVisible) != 0, true);
}

void GlassIconControl::Init() {
    ImageControl::Init();
    const std::wstring& name = textStyle_.GetImageName();
    if (!icon_ || name.empty())
        return;
    const std::wstring path = GetBinaryFilePath(name);
    if (path.empty())
        return;
    const SIZE size = icon_->GetSize();
    HANDLE icon = LoadImageW(nullptr, PathUtil::AddLongPathPrefix(path).c_str(), IMAGE_ICON, size.cx, size.cy,
                             LR_LOADFROMFILE);
    if (icon)
        icon_->SetIcon(static_cast<HICON>(icon));
}
