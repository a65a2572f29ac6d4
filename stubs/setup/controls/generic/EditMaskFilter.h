#pragma once
// The template rules of the masked edits, plain and rich. The template is
// the part of the control's formatted text between a "<" and a closing ">".
// Its characters: "#" and "%" take a digit; "&", "=", "?", "@", "^" and "`"
// take any character; any other character is a literal that takes only
// itself. Input is taken to go to the end of the text. After each key-up a
// literal at the end position is typed by the filter itself and kept as the
// pending literal until the next key-up, so the user typing the same
// character right after is swallowed.
#include <windows.h>
#include <string>

class NativeControl;

class EditMaskFilter {
public:
    // What a typed character leads to.
    enum class Verdict {
        Accept,        // goes on to the edit window
        Swallow,       // rejected silently
        Beep,          // rejected with MessageBeep(MB_ICONHAND)
        DigitError,    // rejected with the 4182 balloon and a beep
        LiteralError,  // rejected with the 4183 balloon and a beep
    };

    // extendedSelection: the window is a rich edit (EM_EXGETSEL).
    explicit EditMaskFilter(bool extendedSelection = false);

    // The template from the formatted text: from the first "<" to the end,
    // when that is longer than two characters and ends with ">", what lies
    // between; else empty.
    void ParseTemplate(const std::wstring& formattedText);
    // The verdict for character with the current text length and whether the
    // edit has a selection. An empty template swallows everything.
    Verdict Judge(wchar_t character, size_t textLength, bool hasSelection) const;
    // The character that OnKeyUp would type at textLength: the template's
    // literal there, or 0 (placeholder, at or past the end, empty template).
    wchar_t LiteralAt(size_t textLength) const;

    // For WM_CHAR of control's window edit: Judge with the window's length
    // and selection, then the beep and the balloon (ShowMaskError) the
    // verdict calls for. True when the character goes on to the window.
    bool OnChar(NativeControl& control, HWND edit, wchar_t character);
    // For WM_KEYUP of edit (the message then goes on): clears a pending
    // literal and stops; else types the literal at the end of the text
    // (WM_CHAR to edit) and keeps it pending.
    void OnKeyUp(HWND edit);

    const std::wstring& GetTemplate() const { return template_; }
    wchar_t GetPendingLiteral() const { return pendingLiteral_; }
    // The call behind every beep (MessageBeep by default); tests swap it.
    void SetBeep(BOOL(WINAPI* beep)(UINT type)) { beep_ = beep; }

    static bool IsDigitPlace(wchar_t templateCharacter);
    static bool IsAnyPlace(wchar_t templateCharacter);

private:
    bool HasSelection(HWND edit) const;

    std::wstring template_;
    wchar_t pendingLiteral_ = 0;
    bool extendedSelection_;
    BOOL(WINAPI* beep_)(UINT type) = &MessageBeep;
};
