/*
 * Turns TextStyle rows into fonts and colours looked up by style name. Load hands this object to
 * ReadTable as the visitor whose OnRow stores the rows; GetFont and GetColor then go through
 * Lookup, which tries the exact name and then the default style. Fonts are made lazily and keyed
 * by the address of the entry, so an entry must stay in place once it has a font.
 */
#include "stubs/setup/nativeui/TextStyleCache.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/nativeui/TableRowValues.h"

TextStyleCache& TextStyleCache::Instance() {
    static TextStyleCache cache;
    return cache;
}

bool TextStyleCache::Load(MsiDbSupport* dbSupport, HDC dc) {
    if (!styles_.empty()) return true;
    // Only the number is kept: the caller releases its context after the
    // dialog opens, and a released context gives fonts of height 0.
    int logPixelsY = 0;
    if (dc) {
        logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    } else if (HDC screen = GetDC(nullptr)) {
        logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return Load(dbSupport, logPixelsY);
}

bool TextStyleCache::Load(MsiDbSupport* dbSupport, int logPixelsY) {
    if (!styles_.empty()) return true;
    if (!dbSupport) return false;
    // GetDefaultStyle reads its property through this pointer later, so the object must still be
    // alive at that first need.
    dbSupport_ = dbSupport;
    logPixelsY_ = logPixelsY >= 1 ? logPixelsY : 96;
    static const wchar_t* const kColumns[] = {L"TextStyle", L"FaceName", L"Size", L"Color", L"StyleBits", nullptr};
    return dbSupport_->ReadTable(L"TextStyle", kColumns, nullptr, nullptr, this);
}

bool TextStyleCache::OnRow(const std::vector<std::wstring>& values) {
    TextStyleEntry entry;
    entry.TextStyle = RowCell(values, 0);
    entry.FaceName = RowCell(values, 1);
    entry.Size = ParseTableInteger(RowCell(values, 2));
    entry.Color = ParseTableInteger(RowCell(values, 3));
    entry.StyleBits = ParseTableInteger(RowCell(values, 4));
    // The key is copied first because moving entry would take away the TextStyle text the key
    // comes from.
    const std::wstring name = entry.TextStyle;
    styles_.emplace(name, std::move(entry));
    return true;
}

const TextStyleEntry* TextStyleCache::FindStyle(const std::wstring& style) const {
    if (style.empty()) return nullptr;
    auto found = styles_.find(style);
    return found == styles_.end() ? nullptr : &found->second;
}

const TextStyleEntry* TextStyleCache::GetDefaultStyle() {
    {
        std::lock_guard<std::mutex> hold(defaultLock_);
        // Before a load dbSupport_ is null and the flag stays false, so a later call can still
        // read the property. Once read, the name no longer changes, which lets FindStyle use it
        // outside the lock.
        if (!defaultRead_ && dbSupport_) {
            defaultName_ = dbSupport_->GetProperty(L"DefaultUIFont");
            defaultRead_ = true;
        }
    }
    return FindStyle(defaultName_);
}

const TextStyleEntry* TextStyleCache::Lookup(const std::wstring& style) {
    const TextStyleEntry* entry = FindStyle(style);
    return entry ? entry : GetDefaultStyle();
}

HFONT TextStyleCache::GetFont(const std::wstring& style) {
    const TextStyleEntry* entry = Lookup(style);
    if (!entry) return nullptr;
    auto found = fonts_.find(entry);
    if (found != fonts_.end()) return found->second.Get();
    // A negative height asks GDI for character height rather than cell height: Size 8 at 96 pixels
    // per inch gives 8 * 96 / 72, rounded to 11, so -11 is passed.
    HFONT font = CreateFontW(-MulDiv(entry->Size, logPixelsY_, 72), 0, 0, 0, (entry->StyleBits & 1) ? FW_BOLD : FW_NORMAL,
                             (entry->StyleBits & 2) ? TRUE : FALSE, (entry->StyleBits & 4) ? TRUE : FALSE,
                             (entry->StyleBits & 8) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, entry->FaceName.c_str());
    // Nothing is stored on failure, so the next request for the style tries again.
    if (!font) return nullptr;
    fonts_.emplace(entry, ScopedFont(font));
    return font;
}

COLORREF TextStyleCache::GetColor(const std::wstring& style) {
    const TextStyleEntry* entry = Lookup(style);
    return entry ? static_cast<COLORREF>(entry->Color) : 0;
}
