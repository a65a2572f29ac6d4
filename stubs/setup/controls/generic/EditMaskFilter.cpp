/*
 * Checks typed characters against a template by position, where the position is the current length
 * of the text and not the caret. ParseTemplate comes first, since an empty template rejects every
 * character. OnChar asks Judge for a verdict before the character reaches the window, and OnKeyUp
 * afterwards fills in a literal that is due next. The two share the pending literal, which lets a
 * repeat of that character by the user be dropped without a beep.
 */
#include "stubs/setup/controls/generic/EditMaskFilter.h"

#include "stubs/setup/controls/generic/ShowMaskError.h"
#include <richedit.h>
#include <cwctype>

namespace {

constexpr int kErrorNotDigit = 4182;
constexpr int kErrorNotLiteral = 4183;

}  // namespace

EditMaskFilter::EditMaskFilter(bool extendedSelection) : extendedSelection_(extendedSelection) {}

void EditMaskFilter::ParseTemplate(const std::wstring& formattedText) {
    template_.clear();
    const size_t open = formattedText.find(L'<');
    if (open == std::wstring::npos)
        return;
    // "<##-##>" leaves "##-##"; "<>" or text after the closing ">" leaves the template empty. Only
    // the outer pair is removed, so "<a>b>" gives "a>b".
    const std::wstring part = formattedText.substr(open);
    if (part.size() > 2 && part.back() == L'>')
        template_ = part.substr(1, part.size() - 2);
}

bool EditMaskFilter::IsDigitPlace(wchar_t templateCharacter) {
    return templateCharacter == L'#' || templateCharacter == L'%';
}

bool EditMaskFilter::IsAnyPlace(wchar_t templateCharacter) {
    switch (templateCharacter) {
    case L'&':
    case L'=':
    case L'?':
    case L'@':
    case L'^':
    case L'`':
        return true;
    default:
        return false;
    }
}

EditMaskFilter::Verdict EditMaskFilter::Judge(wchar_t character, size_t textLength, bool hasSelection) const {
    if (template_.empty())
        return Verdict::Swallow;
    // The typed character replaces the selection, so the text length does not tell its place and
    // no check is made.
    if (hasSelection)
        return Verdict::Accept;
    // Control characters (Backspace among them) and the space pass unchecked.
    if (!std::iswgraph(static_cast<wint_t>(character)))
        return Verdict::Accept;
    // Tested before the length: with "(##)" the filter types the ")" that fills the template, and
    // a second ")" from the user would otherwise beep.
    if (pendingLiteral_ != 0 && character == pendingLiteral_)
        return Verdict::Swallow;
    if (textLength >= template_.size())
        return Verdict::Beep;
    const wchar_t place = template_[textLength];
    if (IsDigitPlace(place))
        return (character >= L'0' && character <= L'9') ? Verdict::Accept : Verdict::DigitError;
    if (IsAnyPlace(place))
        return Verdict::Accept;
    // With "##-##" and two characters present, "-" is accepted and "5" is a LiteralError.
    return character == place ? Verdict::Accept : Verdict::LiteralError;
}

wchar_t EditMaskFilter::LiteralAt(size_t textLength) const {
    if (textLength >= template_.size())
        return 0;
    const wchar_t place = template_[textLength];
    return (IsDigitPlace(place) || IsAnyPlace(place)) ? 0 : place;
}

bool EditMaskFilter::OnChar(NativeControl& control, HWND edit, wchar_t character) {
    const int length = edit ? GetWindowTextLengthW(edit) : 0;
    const bool selection = !template_.empty() && HasSelection(edit);
    switch (Judge(character, static_cast<size_t>(length > 0 ? length : 0), selection)) {
    case Verdict::Accept:
        return true;
    case Verdict::Swallow:
        return false;
    case Verdict::Beep:
        break;
    case Verdict::DigitError:
        ShowMaskError(control, kErrorNotDigit);
        break;
    case Verdict::LiteralError:
        ShowMaskError(control, kErrorNotLiteral);
        break;
    }
    if (beep_)
        beep_(MB_ICONHAND);
    return false;
}

void EditMaskFilter::OnKeyUp(HWND edit) {
    // With "##-##" the key-up after the second digit types "-"; the next key-up only clears it, so
    // no single key-up both clears and types.
    if (pendingLiteral_ != 0) {
        pendingLiteral_ = 0;
        return;
    }
    if (template_.empty() || !edit)
        return;
    const int length = GetWindowTextLengthW(edit);
    const size_t position = static_cast<size_t>(length > 0 ? length : 0);
    if (position >= template_.size())
        return;
    const wchar_t literal = LiteralAt(position);
    if (literal == 0)
        return;
    // Typed before it becomes pending, so the filter lets this one through.
    SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(literal), 0);
    pendingLiteral_ = literal;
}

bool EditMaskFilter::HasSelection(HWND edit) const {
    if (!edit)
        return false;
    if (extendedSelection_) {
        CHARRANGE range = {};
        SendMessageW(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        return range.cpMin != range.cpMax;
    }
    DWORD start = 0;
    DWORD end = 0;
    // The positions are taken through the pointers because the return value holds only 16 bits of
    // each.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start != end;
}
