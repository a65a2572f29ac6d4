#include "stubs/setup/nativeui/CustomFrame.h"
#include "platform/core/PathUtil.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/BinaryFileCache.h"
#include <utility>

namespace {

const wchar_t kPropertyPrefix[] = L"TW_CF_";

// A plain decimal (digits only, at most 9 of them); false for anything else.
bool ParseDecimal(const std::wstring& text, int& value) {
    if (text.empty() || text.size() > 9) return false;
    int result = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        result = result * 10 + (c - L'0');
    }
    value = result;
    return true;
}

SIZE ImageSize(const SkinImage& image) {
    const RECT source = image.GetSourceRect();
    return SIZE{source.right - source.left, source.bottom - source.top};
}

}  // namespace

CustomFrame::CustomFrame(MsiDbSupport& dbSupport, HWND window, std::wstring skinName, bool dragFromAnyPoint)
    : dbSupport_(dbSupport), window_(window), skinName_(std::move(skinName)) {
    layout_.dragFromAnyPoint = dragFromAnyPoint;
    layout_.buttonSpacing = 1;
    layout_.buttonX = 0;
    layout_.buttonY = 0;
    layout_.titleInset = 4;
    for (size_t part : {kSysCloseDown, kSysCloseHot, kSysCloseNormal, kSysCloseInactive, kSysMinDown, kSysMinHot,
                        kSysMinNormal, kSysMinInactive})
        parts_[part].SetMagentaColorKey();
    for (SkinImage& image : maximizeImages_) image.SetMagentaColorKey();
    OnLayoutChanged();
}

void CustomFrame::Initialize(int dpi) {
    LoadImages();
    MeasureParts(dpi);
    ReadPlacementProperties();
}

std::wstring CustomFrame::GetPartProperty(const std::wstring& partName) const {
    std::wstring value = dbSupport_.GetProperty(kPropertyPrefix + skinName_ + partName);
    if (value.empty() && !skinName_.empty()) value = dbSupport_.GetProperty(kPropertyPrefix + partName);
    return value;
}

void CustomFrame::LoadImages() {
    for (size_t part = 0; part < kCustomFramePartCount; ++part) {
        const std::wstring binaryName = GetPartProperty(CustomFramePartNames[part]);
        if (binaryName.empty()) continue;
        const std::wstring path = GetBinaryFilePath(binaryName);
        if (path.empty()) continue;
        BitmapPtr image = LoadImageFromFile(PathUtil::AddLongPathPrefix(path).c_str());
        // GDI+ hands back an object even for a file it cannot read.
        if (image && image->GetLastStatus() == Gdiplus::Ok) parts_[part].SetImage(std::move(image));
    }
}

void CustomFrame::MeasureParts(int dpi) {
    layout_.Measure(ImageSize(parts_[kFrameCaption]), ImageSize(parts_[kFrameTopMid]), ImageSize(parts_[kFrameLeft]),
                    ImageSize(parts_[kSysCloseNormal]), ImageSize(parts_[kSysMinNormal]), dpi);
}

void CustomFrame::ReadPlacementProperties() {
    layout_.buttonsFromFrameTop = !dbSupport_.GetProperty(L"TW_CF_SYS_BTNS_YPOS_FROM_FRAME").empty();
    int spacing = 0;
    layout_.buttonSpacing =
        ParseDecimal(dbSupport_.GetProperty(L"TW_CF_SYS_BTNS_SPACING"), spacing) && spacing <= 24 ? spacing : 1;
    layout_.buttonX = GetPercentProperty(L"TW_CF_SYS_BTNS_XPOS", 0);
    layout_.buttonY = GetPercentProperty(L"TW_CF_SYS_BTNS_YPOS", 4);
}

int CustomFrame::GetPercentProperty(const std::wstring& name, int defaultValue) const {
    int percent = 0;
    if (!ParseDecimal(dbSupport_.GetProperty(name), percent) || percent > 29) percent = defaultValue;
    const int base = layout_.captionHeight + (layout_.buttonsFromFrameTop ? layout_.topBorderHeight : 0);
    return percent * base / 100;
}

bool CustomFrame::OnLayoutChanged() {
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    layout_.hasCaption = (style & WS_CAPTION) == WS_CAPTION;
    layout_.hasMinimizeBox = (style & WS_MINIMIZEBOX) != 0;
    layout_.hasMaximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    layout_.rightToLeftLayout = (exStyle & WS_EX_LAYOUTRTL) != 0;
    layout_.smallIconWidth = GetSystemMetrics(SM_CXSMICON);
    layout_.smallIconHeight = GetSystemMetrics(SM_CYSMICON);
    return layout_.hasMaximizeBox;
}

RECT CustomFrame::GetPartRect(int part) const {
    return layout_.GetPartRect(part, GetWindowWidth());
}

LRESULT CustomFrame::HitTest(POINT point, bool& handled) {
    // The icon can be set or cleared at any time, so it is asked for here.
    layout_.hasSmallIcon = SendMessageW(window_, WM_GETICON, ICON_SMALL, 0) != 0 ||
                           GetClassLongPtrW(window_, GCLP_HICONSM) != 0;
    return layout_.HitTest(point, GetWindowWidth(), handled);
}

int CustomFrame::GetWindowWidth() const {
    RECT rect = {};
    GetWindowRect(window_, &rect);
    return rect.right - rect.left;
}
