#include "stubs/setup/eventsystem/InstallLogText.h"

namespace InstallLogText {
namespace {

bool IsLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }

// Start of the last placeholder "[x]" lying wholly in [begin, end); npos when none.
size_t FindLastPlaceholder(const std::wstring& line, size_t begin, size_t end) {
    if (end < begin + 3) return std::wstring::npos;
    for (size_t p = end - 3 + 1; p-- > begin;) {
        if (line[p] == L'[' && line[p + 2] == L']') return p;
    }
    return std::wstring::npos;
}

// One line without its end: drops the optional groups that hold a
// placeholder, each time from the last "{" before the last placeholder that a
// "}" follows up to the line's last "}", then the placeholders, last first.
std::wstring DropPlaceholders(std::wstring line) {
    for (;;) {
        const size_t lastClose = line.rfind(L'}');
        if (lastClose == std::wstring::npos) break;
        const size_t placeholder = FindLastPlaceholder(line, 0, lastClose);
        if (placeholder == std::wstring::npos || placeholder == 0) break;
        const size_t open = line.rfind(L'{', placeholder - 1);
        if (open == std::wstring::npos) break;
        line.erase(open, lastClose + 1 - open);
    }
    for (size_t p; (p = FindLastPlaceholder(line, 0, line.size())) != std::wstring::npos;)
        line.erase(p, 3);
    return line;
}

}  // namespace

std::vector<std::wstring> SplitNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::wstring name;
    for (wchar_t c : text) {
        if (c == L' ' || c == L',' || c == L';') {
            if (!name.empty()) names.push_back(std::move(name));
            name.clear();
        } else {
            name.push_back(c);
        }
    }
    if (!name.empty()) names.push_back(std::move(name));
    return names;
}

std::wstring StripFieldLabels(const std::wstring& text) {
    // Labels cannot overlap one another, so removing them in any order ends
    // in the same text: one pass that re-checks the end after every character.
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out.push_back(c);
        const size_t n = out.size();
        if (n >= 3 && out[n - 1] == L' ' && out[n - 2] == L':' && out[n - 3] >= L'1' && out[n - 3] <= L'9')
            out.resize(n - 3);
    }
    return out;
}

std::vector<std::wstring> FindBracedParts(const std::wstring& text) {
    std::vector<std::wstring> parts;
    const size_t lastClose = text.rfind(L'}');
    if (lastClose == std::wstring::npos) return parts;
    for (size_t lineStart = 0; lineStart < lastClose;) {
        size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !IsLineEnd(text[lineEnd])) ++lineEnd;
        const size_t searchEnd = lineEnd < lastClose ? lineEnd : lastClose;
        size_t open = std::wstring::npos;
        for (size_t p = searchEnd; p-- > lineStart;) {
            if (text[p] == L'{') {
                open = p;
                break;
            }
        }
        if (open != std::wstring::npos) {
            parts.push_back(text.substr(open, text.find(L'}', open) + 1 - open));
            // The rest of this line, before the part: the closest "}" seen
            // ends a part, and each part found cuts off what follows it.
            size_t close = std::wstring::npos;
            for (size_t p = open; p-- > lineStart;) {
                if (text[p] == L'}') {
                    close = p;
                } else if (text[p] == L'{' && close != std::wstring::npos) {
                    parts.push_back(text.substr(p, close + 1 - p));
                    close = std::wstring::npos;
                }
            }
            return parts;
        }
        lineStart = lineEnd + 1;
    }
    return parts;
}

std::wstring ExpandTemplate(const std::wstring& templateText, const std::wstring& text) {
    auto eachLine = [](const std::wstring& all, auto&& change) {
        std::wstring result;
        size_t start = 0;
        for (;;) {
            size_t end = start;
            while (end < all.size() && !IsLineEnd(all[end])) ++end;
            result += change(all.substr(start, end - start));
            if (end >= all.size()) break;
            result.push_back(all[end]);
            start = end + 1;
        }
        return result;
    };
    const std::wstring filled = eachLine(templateText, [&text](std::wstring line) {
        const size_t field = line.rfind(L"[1]");
        if (field != std::wstring::npos) line.replace(field, 3, text);
        return line;
    });
    // The filled-in text may hold line ends of its own: split again.
    return eachLine(filled, [](std::wstring line) { return DropPlaceholders(std::move(line)); });
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace InstallLogText
