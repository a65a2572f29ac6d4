/*
 * Draws an owned icon as a square, using the base class to align it within the rectangle and to
 * mirror its place for the host.
 */
#include "stubs/setup/nativeui/IconElement.h"
#include <algorithm>

SIZE IconElement::GetSize() const {
    if (size_ > 0)
        return {size_, size_};
    RECT rect = GetRect();
    // A rectangle of 48 by 32 gives a 32 by 32 icon.
    LONG side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    return {side, side};
}

void IconElement::Draw(HDC dc) {
    if (!IsVisible() || !icon_.IsValid())
        return;
    SIZE size = GetSize();
    RECT place = MirrorForHost(PlaceInRect(size));
    DrawIconEx(dc, place.left, place.top, icon_.Get(), size.cx, size.cy, 0, nullptr, DI_NORMAL);
}
