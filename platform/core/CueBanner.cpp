#include "platform/core/CueBanner.h"
#include "platform/core/GdiHolders.h"

namespace {

struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { DeleteDC(h); }
};
using ScopedMemoryDc = ScopedGeneric<MemoryDcTraits>;

// Puts the previous object back into the context at the end of the scope,
// before the object's own holder deletes it.
class ScopedSelection {
public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelection() {
        if (previous_)
            SelectObject(dc_, previous_);
    }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace

void CueBanner::Draw(HDC dc, const RECT& rect) const {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!dc || width <= 0 || height <= 0)
        return;
    ScopedMemoryDc memory(CreateCompatibleDC(dc));
    if (!memory)
        return;
    ScopedBitmap bitmap(CreateCompatibleBitmap(dc, width, height));
    if (!bitmap)
        return;
    {
        ScopedSelection bitmapSelection(memory.Get(), bitmap.Get());
        // Logical coordinates of the copy are those of rect in dc.
        SetViewportOrgEx(memory.Get(), -rect.left, -rect.top, nullptr);
        // The copy starts with the target's font, so that a banner without
        // one looks like the text around it.
        ScopedSelection fontSelection(memory.Get(), font_ ? font_ : GetCurrentObject(dc, OBJ_FONT));
        SetBkColor(memory.Get(), background_);
        ExtTextOutW(memory.Get(), 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
        SetTextColor(memory.Get(), textColour_);
        RECT textRect = rect;
        DrawTextW(memory.Get(), text_.c_str(), static_cast<int>(text_.size()), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        BitBlt(dc, rect.left, rect.top, width, height, memory.Get(), rect.left, rect.top, SRCCOPY);
    }
}
