#pragma once
// A dialog's background pictures: per registered background window (a bitmap
// control, a tab host) a pattern brush painted from it, so that a transparent
// control lying on it can paint its background with the matching part.
// Owns its brushes. UI thread only.
#include "platform/core/GdiHolders.h"
#include <windows.h>
#include <deque>

class BackgroundBrushCache {
public:
    BackgroundBrushCache() = default;
    BackgroundBrushCache(const BackgroundBrushCache&) = delete;
    BackgroundBrushCache& operator=(const BackgroundBrushCache&) = delete;

    // Registers the window (again: its old brush is replaced): paints it with
    // WM_PRINT (client and children) into a bitmap of its window size; a
    // window that answers 0, or has no size, gives the button-face colour.
    // Nothing for a null window.
    void Add(HWND window);
    // The brush for the child's background, with dc's brush origin set so the
    // pattern lines up: from the last registered window to the first, the
    // first one (not the child itself; visible unless a build is running, and
    // still existing) whose window rectangle wholly contains the child's.
    // The origin is (-left, -top) of the child in that window's client
    // coordinates, (right, -top) for a WS_EX_LAYOUTRTL child. The
    // button-face system brush (origin untouched) when no window holds the
    // child, or without a child. The brush stays the cache's.
    HBRUSH GetBrush(HDC dc, HWND child) const;
    // Deletes every brush.
    void Clear();

    // Around the building of a dialog's controls, whose windows are not shown
    // yet: while above zero, GetBrush does not ask for visible windows.
    void BeginBuilding();
    void EndBuilding();
    bool IsBuilding() const { return building_ > 0; }
    size_t GetCount() const { return entries_.size(); }

private:
    struct Entry {
        HWND window;
        // Null: the window gave no picture (button face).
        ScopedBrush brush;
    };

    static ScopedBrush PaintWindow(HWND window);

    std::deque<Entry> entries_;
    int building_ = 0;
};
