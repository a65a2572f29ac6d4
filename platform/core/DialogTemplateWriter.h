#pragma once
// Builds dialog templates in memory for DialogBoxIndirectParamW and
// CreateDialogIndirectParamW: the classic DLGTEMPLATE form written piece by
// piece, or the DIALOGEX form (DLGTEMPLATEEX) through DialogEx and ItemEx.
// Items start DWORD-aligned; the bytes are handed out as they were written.
#include <windows.h>
#include <string>
#include <vector>

class DialogTemplateWriter {
public:
    // Class ordinals of the predefined control classes.
    enum : WORD {
        kButtonClass = 0x0080,
        kEditClass = 0x0081,
        kStaticClass = 0x0082,
        kListBoxClass = 0x0083,
        kScrollBarClass = 0x0084,
        kComboBoxClass = 0x0085,
    };

    // Raw pieces, appended at the end.
    void Word(WORD value);
    void DWord(DWORD value);
    // The text and its terminating NUL.
    void Text(const std::wstring& text);
    // Pads with zero bytes to the next multiple of four.
    void Align();
    // x, y, cx, cy as four WORDs.
    void Rect(int x, int y, int cx, int cy);

    // A DLGITEMTEMPLATE (classic form) of a predefined class, no creation data.
    void Item(DWORD style, int x, int y, int cx, int cy, int id, WORD classOrdinal, const std::wstring& text);

    // Starts a DIALOGEX template: header, no menu, the default dialog class,
    // the title and the font (DS_SETFONT is added to style).
    void DialogEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, const std::wstring& title,
                  WORD pointSize, const std::wstring& typeface, WORD weight = FW_NORMAL, BYTE italic = FALSE,
                  BYTE charset = DEFAULT_CHARSET);
    // A DLGITEMTEMPLATEEX of a predefined class or of a named class, no
    // creation data. Only after DialogEx.
    void ItemEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id, WORD classOrdinal,
                const std::wstring& text);
    void ItemEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id, const std::wstring& className,
                const std::wstring& text);

    // Writes the item count into the header (offset 8 of a DLGTEMPLATE, 16 of
    // a DLGTEMPLATEEX). The header must have been written.
    void SetItemCount(WORD count);

    // The template so far (valid until the next write).
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    // Hands the bytes over and starts empty.
    std::vector<BYTE> Take();

private:
    void Append(const void* data, size_t size);
    void ItemExHead(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id);

    std::vector<BYTE> bytes_;
    bool extended_ = false;
};
