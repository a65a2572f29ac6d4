/*
 * Paints registered windows into pattern brushes and picks, for a control lying on one of them,
 * the brush and the origin that make the pattern continue under it. Add paints once and stores the
 * result, so later changes in a window show only after another Add. GetBrush works on the stored
 * entries and changes nothing but the brush origin of the DC it is given.
 */
#include "stubs/setup/nativeui/BackgroundBrushCache.h"
#include "platform/ui/GdiScopes.h"
#include <algorithm>

namespace {

HBRUSH ButtonFace() { return GetSysColorBrush(COLOR_BTNFACE); }

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

ScopedBrush BackgroundBrushCache::PaintWindow(HWND window) {
    RECT rect = {};
    if (!GetWindowRect(window, &rect))
        return ScopedBrush();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // A zero-sized bitmap cannot be made; the window has nothing to show.
    if (width <= 0 || height <= 0)
        return ScopedBrush();
    ClientDC windowDc(window);
    if (!windowDc.IsValid())
        return ScopedBrush();
    MemoryDC memory(windowDc);
    ScopedBitmap picture(CreateCompatibleBitmap(windowDc, width, height));
    if (!memory.IsValid() || !picture.IsValid())
        return ScopedBrush();
    LRESULT painted = 0;
    {
        // The guard ends with this block, so the bitmap is out of the DC before the pattern brush
        // is made from it.
        SelectGuard select(memory, picture.Get());
        painted = SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT | PRF_CHILDREN);
    }
    // Wine paints STATIC and dialogs on WM_PRINT but answers 0: those give
    // the button face there.
    if (!painted)
        return ScopedBrush();
    // The brush keeps its own copy of the pattern; the bitmap goes now.
    return ScopedBrush(CreatePatternBrush(picture.Get()));
}

void BackgroundBrushCache::Add(HWND window) {
    if (!window)
        return;
    // Removing the old entry and appending the new one also moves a window registered again to the
    // start of GetBrush's search, which runs from the back.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [window](const Entry& entry) { return entry.window == window; }),
                   entries_.end());
    entries_.push_back(Entry{window, PaintWindow(window)});
}

HBRUSH BackgroundBrushCache::GetBrush(HDC dc, HWND child) const {
    if (!child)
        return ButtonFace();
    RECT childRect = {};
    if (!GetWindowRect(child, &childRect))
        return ButtonFace();
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->window == child)
            continue;
        if (!IsBuilding() && !IsWindowVisible(entry->window))
            continue;
        RECT windowRect = {};
        // A window destroyed since it was registered is passed over.
        if (!GetWindowRect(entry->window, &windowRect) || !Contains(windowRect, childRect))
            continue;
        RECT mapped = childRect;
        MapWindowPoints(nullptr, entry->window, reinterpret_cast<POINT*>(&mapped), 2);
        const bool rtl = (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        // A child at client (20, 30) gets the origin (-20, -30), so its own pixel (0, 0) shows
        // pattern pixel (20, 30).
        SetBrushOrgEx(dc, rtl ? mapped.right : -mapped.left, -mapped.top, nullptr);
        // An entry without a picture still ends the search; windows registered earlier are not
        // tried.
        return entry->brush.IsValid() ? entry->brush.Get() : ButtonFace();
    }
    return ButtonFace();
}

void BackgroundBrushCache::Clear() { entries_.clear(); }

void BackgroundBrushCache::BeginBuilding() { ++building_; }

void BackgroundBrushCache::EndBuilding() {
    // A surplus EndBuilding leaves the count at zero, so the next BeginBuilding still takes
    // effect.
    if (building_ > 0)
        --building_;
}
