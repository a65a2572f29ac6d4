/*
 * Each traits struct gives ScopedGeneric a handle type, its empty value and the call that frees
 * it. That call must fit the kind: fonts, bitmaps and brushes go to DeleteObject, icons and image
 * lists to their own functions.
 */
#pragma once
// Holders for the other handle kinds, through the traits template.
#include "platform/core/ScopedGeneric.h"
#include <commctrl.h>

struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { DeleteObject(h); }
};
template <typename T>
struct TypedGdiTraits {
    using Handle = T;
    static Handle Invalid() { return nullptr; }
    // DeleteObject fails while the object is selected into a device context, so select it out
    // first.
    static void Release(Handle h) { DeleteObject(h); }
};
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { DestroyIcon(h); }
};
struct ImageListTraits {
    using Handle = HIMAGELIST;
    static Handle Invalid() { return nullptr; }
    static void Release(Handle h) { ImageList_Destroy(h); }
};

using ScopedFont = ScopedGeneric<TypedGdiTraits<HFONT>>;
using ScopedBitmap = ScopedGeneric<TypedGdiTraits<HBITMAP>>;
using ScopedBrush = ScopedGeneric<TypedGdiTraits<HBRUSH>>;
using ScopedIcon = ScopedGeneric<IconTraits>;
using ScopedImageList = ScopedGeneric<ImageListTraits>;
