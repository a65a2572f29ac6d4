#include "stubs/setup/eventsystem/ConditionTokenizer.h"

#include <windows.h>
#include <wctype.h>

#include "stubs/setup/eventsystem/ConditionTokenSink.h"

namespace K = ConditionTokenKinds;
namespace P = ConditionTokenPrefixes;

namespace {

const wchar_t kEndMark = L'\x0001';

const wchar_t* const kKeywords[] = {L"Not", L"And", L"Or", L"Xor", L"Eqv", L"Imp"};

bool StartsName(wchar_t c) { return iswalpha(c) || (c != 0 && wcschr(L"_$&?!%", c) != nullptr); }

bool ContinuesName(wchar_t c) { return iswalnum(c) || c == L'_' || c == L'.'; }

bool IsKeyword(const std::wstring& name) {
    for (const wchar_t* keyword : kKeywords) {
        if (lstrcmpiW(name.c_str(), keyword) == 0)
            return true;
    }
    return false;
}

int PrefixOf(wchar_t c) {
    switch (c) {
    case L'%': return P::EnvironmentPrefix;
    case L'$': return P::ComponentActionPrefix;
    case L'?': return P::ComponentInstalledPrefix;
    case L'&': return P::FeatureActionPrefix;
    case L'!': return P::FeatureInstalledPrefix;
    default: return P::NoPrefix;
    }
}

}  // namespace

ConditionTokenizer::ConditionTokenizer(ConditionTokenSink* sink, const std::wstring& condition)
    : text_(condition), sink_(sink) {
    Scan();
}

bool ConditionTokenizer::HasPropertyName(const std::wstring& name) const {
    for (const ConditionToken& token : tokens_) {
        if (token.IsPropertyName(name))
            return true;
    }
    return false;
}

void ConditionTokenizer::Add(int kind, std::wstring text, int prefix) {
    tokens_.push_back(ConditionToken{kind, prefix, std::move(text)});
}

bool ConditionTokenizer::Scan() {
    // The end mark stops every name, number and string inside the text, so
    // no look-ahead below runs past it.
    text_ += kEndMark;
    size_t at = 0;
    while (at < text_.size()) {
        const wchar_t c = text_[at];
        const wchar_t next = at + 1 < text_.size() ? text_[at + 1] : 0;
        if (c == L')') {
            Add(K::CloseParenthesis);
            ++at;
        } else if (c == L'(') {
            Add(K::OpenParenthesis);
            ++at;
        } else if (c == L'=') {
            Add(K::Equal);
            ++at;
        } else if (c == L'<') {
            const int kind = next == L'=' ? K::LessEqual : next == L'>' ? K::NotEqual : next == L'<' ? K::StartsWith : K::Less;
            Add(kind);
            at += kind == K::Less ? 1 : 2;
        } else if (c == L'>') {
            const int kind = next == L'=' ? K::GreaterEqual : next == L'>' ? K::EndsWith : next == L'<' ? K::Contains : K::Greater;
            Add(kind);
            at += kind == K::Greater ? 1 : 2;
        } else if (c == L'~') {
            at = ScanTilde(at);
        } else if (StartsName(c)) {
            at = ScanName(at);
        } else if (iswalnum(c)) {
            size_t end = at + 1;
            while (iswalnum(text_[end]))
                ++end;
            Add(K::Number, text_.substr(at, end - at));
            at = end;
        } else if (c == L'"') {
            size_t end = at + 1;
            while (text_[end] != L'"' && text_[end] != kEndMark)
                ++end;
            if (text_[end] == L'"') {
                Add(K::QuotedString, text_.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                Add(K::Filler, text_.substr(at, end - at));
                at = end;
            }
        } else if (iswspace(c)) {
            size_t end = at + 1;
            while (iswspace(text_[end]))
                ++end;
            Add(K::Filler, text_.substr(at, end - at));
            at = end;
        } else if (iswprint(c)) {
            Add(K::Keyword, std::wstring(1, c));
            ++at;
        } else {
            ++at;
        }
    }
    return true;
}

size_t ConditionTokenizer::ScanTilde(size_t at) {
    const wchar_t second = text_[at + 1];
    const wchar_t third = at + 2 < text_.size() ? text_[at + 2] : 0;
    if (second == L'=') {
        Add(K::EqualNoCase);
        return at + 2;
    }
    if (second == L'<') {
        const int kind = third == L'>' ? K::NotEqualNoCase : third == L'<' ? K::StartsWithNoCase
                       : third == L'=' ? K::LessEqualNoCase : K::LessNoCase;
        Add(kind);
        return at + (kind == K::LessNoCase ? 2 : 3);
    }
    if (second == L'>') {
        const int kind = third == L'<' ? K::ContainsNoCase : third == L'>' ? K::EndsWithNoCase
                       : third == L'=' ? K::GreaterEqualNoCase : K::GreaterNoCase;
        Add(kind);
        return at + (kind == K::GreaterNoCase ? 2 : 3);
    }
    Add(K::Filler, L"~");
    return at + 1;
}

size_t ConditionTokenizer::ScanName(size_t at) {
    size_t end = at + 1;
    while (ContinuesName(text_[end]))
        ++end;
    std::wstring name = text_.substr(at, end - at);
    if (IsKeyword(name)) {
        Add(K::Keyword, std::move(name));
        return end;
    }
    const int prefix = PrefixOf(name[0]);
    if (prefix != P::NoPrefix)
        name.erase(0, 1);
    Add(K::Name, std::move(name), prefix);
    Report(tokens_.back());
    return end;
}

void ConditionTokenizer::Report(const ConditionToken& token) {
    if (!sink_)
        return;
    bool answer = false;
    switch (token.prefix) {
    case P::NoPrefix: answer = sink_->OnProperty(token.text); break;
    case P::ComponentActionPrefix:
    case P::ComponentInstalledPrefix: answer = sink_->OnComponent(token.text); break;
    case P::FeatureActionPrefix:
    case P::FeatureInstalledPrefix: answer = sink_->OnFeature(token.text); break;
    default: return;  // "%" names are reported nowhere
    }
    result_ |= answer ? 1 : 0;
}
