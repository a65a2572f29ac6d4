#pragma once
// The package's text styles and their fonts. One cache serves the process:
// the first dialog that finds TextStyle rows fills it, and every later dialog
// (of any database) uses those styles, that load's vertical resolution and
// the DefaultUIFont choice. Each style gets one font, made on first use and
// owned by the cache until it ends. A style that is not in the table takes
// the DefaultUIFont style; without that too there is no font (null: the
// window keeps its own) and colour 0. Used on the UI thread.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include "platform/core/GdiHolders.h"
#include "stubs/setup/nativeui/Fnv1aHash.h"
#include "stubs/setup/nativeui/TextStyleEntry.h"
#include <windows.h>
#include <mutex>
#include <string>
#include <unordered_map>

class MsiDbSupport;

class TextStyleCache : public TableRowVisitor {
public:
    // The process's cache.
    static TextStyleCache& Instance();

    TextStyleCache() = default;
    ~TextStyleCache() override = default;
    TextStyleCache(const TextStyleCache&) = delete;
    TextStyleCache& operator=(const TextStyleCache&) = delete;

    // Reads the TextStyle table unless styles are held already (then true at
    // once). The LOGPIXELSY of dc (the screen's when null) is taken now; the
    // context itself is not kept. True when rows were read.
    bool Load(MsiDbSupport* dbSupport, HDC dc);
    // The same with the vertical resolution given (96 when below 1).
    bool Load(MsiDbSupport* dbSupport, int logPixelsY);

    // The style's font (the default style's for an unknown name), owned by
    // the cache; null when neither exists or the font cannot be made.
    virtual HFONT GetFont(const std::wstring& style);
    // The style's COLORREF (the default style's for an unknown name); 0 when
    // neither exists.
    virtual COLORREF GetColor(const std::wstring& style);

    // The entry of that exact name; null for an empty or unknown name.
    const TextStyleEntry* FindStyle(const std::wstring& style) const;
    // The entry named by the property DefaultUIFont (read once, at the first
    // need after a load); null when it is empty or names no style.
    const TextStyleEntry* GetDefaultStyle();

    // One TextStyle row: TextStyle, FaceName, Size, Color, StyleBits; a name
    // already held keeps its first row.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    const TextStyleEntry* Lookup(const std::wstring& style);

    MsiDbSupport* dbSupport_ = nullptr;
    int logPixelsY_ = 96;
    std::unordered_map<std::wstring, TextStyleEntry, Fnv1aHash> styles_;
    std::unordered_map<const TextStyleEntry*, ScopedFont> fonts_;
    std::mutex defaultLock_;
    bool defaultRead_ = false;
    std::wstring defaultName_;
};
