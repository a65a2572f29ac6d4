/*
 * Serialises a dialog template into one byte vector, in the field order that the Windows dialog
 * functions read. Data is added only at the end, so the caller must write the header first and
 * then each control. The number of controls need not be known at that point, because SetItemCount
 * patches it into the header later. Take hands the bytes over and makes the writer ready for
 * another template.
 */
#include "platform/core/DialogTemplateWriter.h"
#include <algorithm>

void DialogTemplateWriter::Word(WORD value) { Append(&value, sizeof(value)); }

void DialogTemplateWriter::DWord(DWORD value) { Append(&value, sizeof(value)); }

void DialogTemplateWriter::Text(const std::wstring& text) {
    Append(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void DialogTemplateWriter::Align() {
    while (bytes_.size() % 4)
        bytes_.push_back(0);
}

void DialogTemplateWriter::Rect(int x, int y, int cx, int cy) {
    // The casts keep the low 16 bits, so -1 is stored as 0xFFFF, which the template's signed
    // 16-bit fields read as -1 again.
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
}

void DialogTemplateWriter::Item(DWORD style, int x, int y, int cx, int cy, int id, WORD classOrdinal,
                                const std::wstring& text) {
    Align();
    DWord(style);
    DWord(0);
    Rect(x, y, cx, cy);
    Word(static_cast<WORD>(id));
    // 0xFFFF announces that a class ordinal follows; any other value here would be read as the
    // first character of a class name.
    Word(0xFFFF);
    Word(classOrdinal);
    Text(text);
    Word(0);  // no creation data
}

void DialogTemplateWriter::DialogEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                                    const std::wstring& title, WORD pointSize, const std::wstring& typeface,
                                    WORD weight, BYTE italic, BYTE charset) {
    extended_ = true;
    Word(1);       // dlgVer
    Word(0xFFFF);  // signature
    DWord(0);      // helpID
    DWord(exStyle);
    // Without DS_SETFONT the font fields written below would not be expected, and their bytes
    // would be taken for the first item.
    DWord(style | DS_SETFONT);
    Word(0);  // item count, see SetItemCount
    Rect(x, y, cx, cy);
    Word(0);  // no menu
    Word(0);  // default dialog class
    Text(title);
    Word(pointSize);
    Word(weight);
    Append(&italic, 1);
    Append(&charset, 1);
    Text(typeface);
}

void DialogTemplateWriter::ItemExHead(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id) {
    Align();
    DWord(0);  // helpID
    DWord(exStyle);
    DWord(style);
    Rect(x, y, cx, cy);
    DWord(id);
}

void DialogTemplateWriter::ItemEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id,
                                  WORD classOrdinal, const std::wstring& text) {
    ItemExHead(style, exStyle, x, y, cx, cy, id);
    Word(0xFFFF);
    Word(classOrdinal);
    Text(text);
    Word(0);  // no creation data
}

void DialogTemplateWriter::ItemEx(DWORD style, DWORD exStyle, int x, int y, int cx, int cy, DWORD id,
                                  const std::wstring& className, const std::wstring& text) {
    ItemExHead(style, exStyle, x, y, cx, cy, id);
    Text(className);
    Text(text);
    Word(0);  // no creation data
}

void DialogTemplateWriter::SetItemCount(WORD count) {
    // The count follows style and exStyle in the classic header (4 + 4 = 8), and dlgVer,
    // signature, helpID, exStyle and style in the extended one (2 + 2 + 4 + 4 + 4 = 16).
    const size_t offset = extended_ ? 16 : 8;
    if (bytes_.size() < offset + sizeof(count))
        return;
    std::copy_n(reinterpret_cast<const BYTE*>(&count), sizeof(count), &bytes_[offset]);
}

std::vector<BYTE> DialogTemplateWriter::Take() {
    // Otherwise a classic template written next would get its count at offset 16.
    extended_ = false;
    std::vector<BYTE> taken = std::move(bytes_);
    bytes_.clear();
    return taken;
}

void DialogTemplateWriter::Append(const void* data, size_t size) {
    auto* p = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}
