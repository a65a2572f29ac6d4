#pragma once
// An image-skinned window frame: the package names the border, caption and
// button images in TW_CF_ properties; this class loads and measures them,
// places the buttons and hit-tests the non-client area of the dialog window.
// Drawing, the hover fades and applying the frame to the window come later.
// UI thread only.
#include "stubs/setup/nativeui/CustomFrameLayout.h"
#include "stubs/setup/nativeui/CustomFrameParts.h"
#include "stubs/setup/nativeui/SkinImage.h"
#include <windows.h>
#include <string>

class MsiDbSupport;

class CustomFrame {
public:
    // skinName: the value of TW_CF_ + the dialog's name (may be empty). Sets
    // the defaults and reads the window's style flags; nothing is loaded yet.
    CustomFrame(MsiDbSupport& dbSupport, HWND window, std::wstring skinName, bool dragFromAnyPoint);
    CustomFrame(const CustomFrame&) = delete;
    CustomFrame& operator=(const CustomFrame&) = delete;

    // LoadImages, MeasureParts(dpi), ReadPlacementProperties.
    void Initialize(int dpi);

    // TW_CF_ + skin name + part name; when a skin name is set and that value
    // is empty, TW_CF_ + part name.
    std::wstring GetPartProperty(const std::wstring& partName) const;
    // Each part whose property is not empty gets the image of that Binary
    // row's extracted file; a file that does not load leaves the part as it
    // was.
    void LoadImages();
    // Measures the part images held now (a missing one measures 0); off
    // 96 dpi the caption and button sizes are scaled, the borders are not.
    void MeasureParts(int dpi);
    // Button spacing and position from their properties; after MeasureParts.
    void ReadPlacementProperties();
    // The property's decimal value from 0 to 29 (anything else: defaultValue)
    // as a percentage of the caption height, or of caption height plus top
    // border when the buttons are placed from the frame top; in pixels.
    int GetPercentProperty(const std::wstring& name, int defaultValue) const;

    // Re-reads the caption, minimize and maximize flags (and the small icon
    // and layout direction); answers whether a maximize box exists.
    bool OnLayoutChanged();
    // left, top, right, bottom non-client widths.
    RECT GetMargins() const { return layout_.GetMargins(); }
    // The part's rectangle (CustomFrameLayout::Part) in window coordinates.
    RECT GetPartRect(int part) const;
    // Hit code of a point in window coordinates; handled false for a point
    // the frame does not claim (the answer then is HTCLIENT).
    LRESULT HitTest(POINT point, bool& handled);

    // The part images (for loading and for tests that hand in images).
    SkinImage& GetPartImage(CustomFramePart part) { return parts_[part]; }
    const CustomFrameLayout& GetLayout() const { return layout_; }

private:
    int GetWindowWidth() const;

    MsiDbSupport& dbSupport_;
    HWND window_;
    std::wstring skinName_;
    CustomFrameLayout layout_;
    SkinImage parts_[kCustomFramePartCount];
    SkinImage maximizeImages_[kCustomFrameMaximizeImageCount];
};
