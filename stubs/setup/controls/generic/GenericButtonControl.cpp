/*
 * Creates a "BUTTON" window, takes it over by subclassing and puts a text, a bitmap or an icon on
 * it. CreateButtonWindow has to succeed first: without a window, Init, OnFocus and SetButtonImage
 * return early. SetButtonImage keeps the picture in a member and gives the window its handle, so
 * the members must outlive the window, and the destructor keeps to that order. On Windows XP with
 * visual styles an icon goes through SetIconImageList instead, which builds a list of six states.
 */
#include "stubs/setup/controls/generic/GenericButtonControl.h"

#include "platform/core/OsVersion.h"
#include "platform/ui/GdiScopes.h"
#include "stubs/setup/controls/generic/LoadIconFile.h"
#include "stubs/setup/nativeui/ControlHost.h"
#include "stubs/setup/nativeui/GdiplusSession.h"
#include "stubs/setup/nativeui/SkinImage.h"
#include "stubs/setup/nativeui/ThemeSupport.h"
#include <commctrl.h>

namespace {

constexpr int32_t kAttributeBitmap = 0x40000;
constexpr int32_t kAttributeIcon = 0x80000;
constexpr int32_t kAttributeFixedSize = 0x100000;

// The type is a number in the low four bits, not a set of flags, so it is compared for equality
// after masking.
bool IsPushType(DWORD type) {
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_COMMANDLINK ||
           type == BS_DEFCOMMANDLINK;
}

}  // namespace

GenericButtonControl::GenericButtonControl(ControlHost* host, NativeControl* parent) : NativeControl(host, parent) {}

GenericButtonControl::~GenericButtonControl() {
    // The window goes before the images it shows. It is not disabled first:
    // under Wine a button disabled on its way out left the process hanging
    // at its end (measured, in the tests).
    if (GetHwnd())
        DestroyWindow();
    icon_.Reset();
    bitmap_.Reset();
    imageList_.Reset();
}

// SetIconImageList asks this just before it sends the list, so an override decides where the icon
// stands.
void GenericButtonControl::GetImageListLayout(int, int, RECT& margins, UINT& alignment) {
    margins = RECT{0, 0, 0, 0};
    alignment = BUTTON_IMAGELIST_ALIGN_CENTER;
}

void GenericButtonControl::Init() {
    NativeControl::Init();
    if (HasImage() || !GetHwnd())
        return;
    // WM_SETFONT with null would switch the window to the system font.
    if (HFONT font = GetFont())
        SendMessageW(GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SetWindowTextW(GetHwnd(), textStyle_.GetDisplayText().c_str());
}

void GenericButtonControl::OnFocus(HWND focusWindow) {
    if (!GetHwnd() || focusWindow != GetHwnd())
        return;
    // BS_DEFPUSHBUTTON on a check box or radio button would change its kind.
    const DWORD type = GetButtonType();
    // Setting the lowest bit turns either plain kind into its default kind: BS_PUSHBUTTON 0
    // becomes 1, BS_COMMANDLINK 0xE becomes 0xF. A type that already is a default stays as it is.
    if (IsPushType(type))
        SetButtonType(type | BS_DEFPUSHBUTTON);
    if (HWND dialog = GetDialogWindow())
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(GetDlgCtrlID(GetHwnd())), 0);
}

HWND GenericButtonControl::CreateButtonWindow(HWND parent, const std::wstring& text, const RECT* rect, DWORD style,
                                              DWORD exStyle) {
    // An object serves one window; a second call gives null, not the existing handle.
    if (GetHwnd())
        return nullptr;
    // The rectangle holds edges while CreateWindowExW wants a size: {10, 20, 110, 45} makes a
    // button of 100 x 25.
    const RECT where = rect ? *rect : RECT{0, 0, 0, 0};
    HWND window = CreateWindowExW(exStyle, L"BUTTON", text.c_str(), style, where.left, where.top,
                                  where.right - where.left, where.bottom - where.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return nullptr;
    SendMessageW(window, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), TRUE);
    // Without the subclass the window's messages would not reach this object, so the window is
    // removed by its handle.
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

void GenericButtonControl::SetButtonImage(const std::wstring& path, int32_t attributes) {
    HWND window = GetHwnd();
    bitmap_.Reset();
    icon_.Reset();
    if (!window)
        return;
    if (attributes & kAttributeBitmap) {
        // The button shows a bitmap in place of its text under this style, and BS_ICON must not
        // stand beside it.
        SetStyleBits(BS_BITMAP, BS_ICON);
        if (GdiplusSession::Instance()) {
            BitmapPtr image = path.empty() ? nullptr : LoadImageFromFile(path.c_str());
            if (image && image->GetLastStatus() == Gdiplus::Ok) {
                SkinImage skin(std::move(image));
                ScopedBitmap bitmap;
                const bool drawn = (attributes & kAttributeFixedSize) ? skin.DrawNatural(bitmap)
                                                                       : skin.DrawToClient(bitmap, window);
                if (drawn)
                    bitmap_ = std::move(bitmap);
            }
        }
        // Sent even when loading or drawing failed: the null handle then takes the former picture
        // off the button.
        SendMessageW(window, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap_.Get()));
        return;
    }
    if (attributes & kAttributeIcon) {
        int width = 0;
        int height = 0;
        LoadIconFile(icon_, path, attributes, window, width, height);
        // This path leaves before BS_ICON is set; the icon reaches the button through
        // BCM_SETIMAGELIST alone.
        if (IsWindowsXp() && IsThemingEnabled()) {
            SetIconImageList(width, height);
            return;
        }
        SetStyleBits(BS_ICON, BS_BITMAP);
        SendMessageW(window, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon_.Get()));
    }
}

void GenericButtonControl::SetIconImageList(int width, int height) {
    if (!icon_ || !GetHwnd())
        return;
    if (width <= 0 || height <= 0) {
        // The file's own size was asked for: the icon's.
        ICONINFO info = {};
        if (GetIconInfo(icon_.Get(), &info)) {
            BITMAP bits = {};
            if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bits), &bits)) {
                width = bits.bmWidth;
                height = bits.bmHeight;
            }
            // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted here.
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
            if (info.hbmMask)
                DeleteObject(info.hbmMask);
        }
        // An icon without a colour bitmap leaves the size unknown, and no list is made.
        if (width <= 0 || height <= 0)
            return;
    }
    ClientDC screen(nullptr);
    MemoryDC memory(screen);
    // Made compatible with the screen, because a fresh memory DC holds a monochrome bitmap and
    // would give a monochrome one.
    ScopedBitmap grayed(CreateCompatibleBitmap(screen, width, height));
    if (!memory.IsValid() || !grayed.IsValid())
        return;
    {
        // The inner scope takes the bitmap out of the DC again before it is copied and added to
        // the list.
        SelectGuard select(memory, grayed.Get());
        RECT all = {0, 0, width, height};
        // Black is the mask colour given to ImageList_AddMasked below, so what the icon leaves
        // uncovered becomes transparent.
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawStateW(memory, nullptr, nullptr, reinterpret_cast<LPARAM>(icon_.Get()), 0, 0, 0, width, height,
                   DST_ICON | DSS_DISABLED);
    }
    // A device-dependent copy of the same bits for the image list.
    ScopedBitmap copy(static_cast<HBITMAP>(CopyImage(grayed.Get(), IMAGE_BITMAP, width, height, 0)));

    imageList_.Reset(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 6));
    if (!imageList_)
        return;
    // The button picks the image by its state's position in the list, so the order of these six
    // calls must stay.
    HIMAGELIST list = imageList_.Get();
    ImageList_AddIcon(list, icon_.Get());  // normal
    ImageList_AddIcon(list, icon_.Get());  // hot
    ImageList_AddIcon(list, icon_.Get());  // pressed
    ImageList_AddMasked(list, copy ? copy.Get() : grayed.Get(), RGB(0, 0, 0));  // disabled
    ImageList_AddIcon(list, icon_.Get());  // defaulted
    ImageList_AddIcon(list, icon_.Get());  // stylus hot

    BUTTON_IMAGELIST layout = {};
    layout.himl = list;
    GetImageListLayout(width, height, layout.margin, layout.uAlign);
    // The button does not take the list over; imageList_ must hold it while the window shows it.
    SendMessageW(GetHwnd(), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&layout));
}

void GenericButtonControl::SetButtonType(DWORD type) {
    if (GetHwnd())
        SendMessageW(GetHwnd(), BM_SETSTYLE, type & BS_TYPEMASK, TRUE);
}

// Without a window the result 0 equals BS_PUSHBUTTON, so a caller that cares checks the window
// first, as OnFocus does.
DWORD GenericButtonControl::GetButtonType() const {
    return GetHwnd() ? static_cast<DWORD>(GetWindowLongW(GetHwnd(), GWL_STYLE)) & BS_TYPEMASK : 0;
}

HWND GenericButtonControl::GetDialogWindow() const { return host_ ? host_->GetWindow() : nullptr; }

// Needs a window, which SetButtonImage has checked. Clearing comes before setting, so a bit named
// in both ends up set: style 0x50010040 with BS_BITMAP (0x80) set and BS_ICON (0x40) cleared
// becomes 0x50010080.
void GenericButtonControl::SetStyleBits(DWORD set, DWORD clear) {
    const DWORD style = static_cast<DWORD>(GetWindowLongW(GetHwnd(), GWL_STYLE));
    SetWindowLongW(GetHwnd(), GWL_STYLE, static_cast<LONG>((style & ~clear) | set));
}
