/*
 * Cuts Windows paths apart and joins them again as plain text. SplitPoint decides where a path may
 * be cut, SplitLast makes one cut, SplitPath repeats it, and ResolveDotSegments rebuilds a path
 * from the pieces. MakeAbsolute hands its split base to PrependComponents, which joins and then
 * resolves, so a relative path becomes absolute in one call. ResolveDotSegments takes a long-path
 * prefix off before splitting and puts it back at the end. No state is kept between calls.
 */
#include "platform/core/PathUtil.h"

#include <windows.h>

namespace PathUtil {
namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";
const wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
const size_t kLongPrefixLength = 4;
const size_t kLongUncPrefixLength = 8;

// length must be the exact character count of prefix, because compare reads prefix up to its
// terminator. A text shorter than the prefix compares unequal.
bool StartsWith(const std::wstring& text, const wchar_t* prefix, size_t length) {
    return text.compare(0, length, prefix) == 0;
}

// The index of the last backslash that can split the path, or npos: one at
// index 0, or at index 1 of a leading "\\", belongs to the root.
size_t SplitPoint(const std::wstring& path) {
    const size_t pos = path.rfind(L'\\');
    if (pos == std::wstring::npos || pos == 0) return std::wstring::npos;
    // The last backslash of "\\srv" is at index 1; a cut there would leave a lone "\" as the head.
    if (pos == 1 && path[0] == L'\\') return std::wstring::npos;
    return pos;
}

// The position of the dot that starts the extension, or npos.
size_t ExtensionDot(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return dot;
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos && slash > dot) return std::wstring::npos;
    return dot;
}

// Runs of backslashes after the root collapse to one and trailing ones go,
// so that SplitPath sees every component.
std::wstring CollapseSeparators(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    size_t i = 0;
    // The root pair is written out here because the loop below would reduce it to one backslash.
    // Further leading backslashes are skipped, so three of them before "srv" also give "\\srv".
    if (StartsWith(path, L"\\\\", 2)) {
        out.assign(L"\\\\");
        i = 2;
        while (i < path.size() && path[i] == L'\\') ++i;
    }
    for (; i < path.size(); ++i) {
        if (path[i] == L'\\' && !out.empty() && out.back() == L'\\') continue;
        out.push_back(path[i]);
    }
    while (out.size() > 2 && out.back() == L'\\') out.pop_back();
    return out;
}

}  // namespace

bool IsAbsolute(const std::wstring& path) {
    return StartsWith(path, L"\\\\", 2) || (path.size() >= 2 && path[1] == L':');
}

void TrimBackslashes(std::wstring& path) {
    const size_t last = path.find_last_not_of(L'\\');
    if (last == std::wstring::npos) {
        path.clear();
        return;
    }
    path.erase(last + 1);
    // Some other character is left at this point, so first is a valid index.
    const size_t first = path.find_first_not_of(L'\\');
    if (first == 2) return;  // a leading pair stays: "\\server"
    // With four leading backslashes first is 4 and two are erased, which leaves the pair; with
    // one, first is 1 and it goes.
    path.erase(0, first > 2 ? first - 2 : first);
}

std::wstring StripLongPathPrefix(const std::wstring& path) {
    // The longer prefix is tested first because it also begins with the short one, which would
    // leave "UNC\server" behind.
    if (StartsWith(path, kLongUncPrefix, kLongUncPrefixLength)) {
        return L"\\" + path.substr(kLongUncPrefixLength - 1);  // keep one backslash of "UNC\"
    }
    if (StartsWith(path, kLongPrefix, kLongPrefixLength)) return path.substr(kLongPrefixLength);
    return path;
}

std::wstring Normalize(const std::wstring& path) {
    // Stripping comes before trimming: a bare "\\?\" trimmed first would become "\\?", which the
    // prefix test no longer matches.
    std::wstring result = StripLongPathPrefix(path);
    TrimBackslashes(result);
    return result;
}

std::wstring ToLongPathForm(const std::wstring& path) {
    // The short prefix also matches the "\\?\UNC\" form, so neither form is prefixed twice.
    if (!IsAbsolute(path) || StartsWith(path, kLongPrefix, kLongPrefixLength)) return path;
    // This has to come before the UNC test, which a device path would pass too.
    if (StartsWith(path, L"\\\\.\\", 4)) return path;  // device namespace
    // The pair is cut off because the prefix ends in its own backslash: "\\srv\share" gives
    // "\\?\UNC\srv\share".
    if (StartsWith(path, L"\\\\", 2)) return kLongUncPrefix + path.substr(2);
    return kLongPrefix + path;
}

std::wstring AddLongPathPrefix(const std::wstring& path, size_t minLength) {
    if (path.size() < minLength) return path;
    return ToLongPathForm(path);
}

void ExtractParent(const std::wstring& path, std::wstring& parent) {
    const size_t pos = SplitPoint(path);
    if (pos == std::wstring::npos) {
        parent.clear();
    } else {
        parent.assign(path, 0, pos);
    }
}

std::wstring GetParent(const std::wstring& path) {
    std::wstring parent;
    ExtractParent(path, parent);
    return parent;
}

void ExtractFileName(const std::wstring& path, std::wstring& name) {
    size_t pos = path.rfind(L'\\');
    if (pos == std::wstring::npos) pos = path.rfind(L'>');
    if (pos == std::wstring::npos) {
        name = path;
    } else {
        // When the separator is the last character, pos + 1 equals the size and name becomes
        // empty.
        name.assign(path, pos + 1, std::wstring::npos);
    }
}

std::wstring GetFileName(const std::wstring& path) {
    std::wstring name;
    ExtractFileName(path, name);
    return name;
}

std::wstring GetExtension(const std::wstring& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension) {
    const size_t dot = ExtensionDot(path);
    std::wstring result = dot == std::wstring::npos ? path : path.substr(0, dot);
    result += L'.';
    result += extension;
    return result;
}

std::wstring GetModulePath() {
    // Grow past the usual 1024 characters instead of handing back a cut path.
    std::wstring buffer(1024, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], size);
        if (length == 0) return std::wstring();
        // A cut path makes the call return the full buffer size, so only a smaller length means
        // that the whole path arrived.
        if (length < size) {
            buffer.resize(length);
            return Normalize(buffer);
        }
        // The buffer doubles from 1024 up to 32768 characters; a path that is cut even there gives
        // an empty result, which also bounds the loop.
        if (size >= 32768) return std::wstring();
        buffer.assign(size * 2, L'\0');
    }
}

void SplitLast(const std::wstring& path, std::wstring& head, std::wstring& tail) {
    const size_t pos = SplitPoint(path);
    if (pos == std::wstring::npos) {
        // tail is set first because head may be the same object as path, and clearing it earlier
        // would lose the text.
        tail = path;
        head.clear();
    } else {
        // Copy before assigning: head or tail may alias path.
        std::wstring newHead(path, 0, pos);
        std::wstring newTail(path, pos + 1, std::wstring::npos);
        head.swap(newHead);
        tail.swap(newTail);
    }
}

void SplitPathInto(const std::wstring& path, std::vector<std::wstring>& components) {
    components.clear();
    std::wstring rest = path;
    std::wstring head;
    std::wstring tail;
    // For "C:\a" the rounds give tail "a" with head "C:", then tail "C:" with an empty head, then
    // an empty tail that ends the loop. A doubled backslash ends it early as well, which is why
    // ResolveDotSegments collapses separators before it splits.
    for (;;) {
        SplitLast(rest, head, tail);
        if (tail.empty()) break;
        components.push_back(tail);
        rest.swap(head);
    }
    // Collected from the end: put the first component first.
    std::vector<std::wstring>(components.rbegin(), components.rend()).swap(components);
}

std::vector<std::wstring> SplitPath(const std::wstring& path) {
    std::vector<std::wstring> components;
    SplitPathInto(path, components);
    return components;
}

void MakeAbsolute(std::wstring& path, const std::wstring& baseFolder) {
    if (path.empty() || path[0] == L'<' || baseFolder.empty() || IsAbsolute(path)) return;
    // A base given with a trailing backslash would split into nothing.
    std::wstring base = baseFolder;
    while (base.size() > 1 && base.back() == L'\\') base.pop_back();
    // Base "C:\a" and path "..\b" are joined to "C:\a\..\b", which resolves to "C:\b".
    PrependComponents(path, SplitPath(base));
}

void PrependComponents(std::wstring& path, const std::vector<std::wstring>& components) {
    if (StartsWith(path, L"[|", 2)) return;
    std::wstring joined;
    for (const std::wstring& component : components) {
        if (component.empty()) continue;
        if (!joined.empty()) joined += L'\\';
        joined += component;
    }
    if (!path.empty()) {
        if (!joined.empty()) joined += L'\\';
        joined += path;
    }
    // A join that is still relative passes through unchanged: component "a" and path "..\b" stay
    // "a\..\b".
    ResolveDotSegments(joined);
    path.swap(joined);
}

void ResolveDotSegments(std::wstring& path) {
    if (path.size() < 2 || path[0] == L'<' || !IsAbsolute(path)) return;
    // The long-path prefix is taken off first so that ".." can never climb
    // into it; SplitPath would see "\\?" as the root otherwise.
    std::wstring prefix;
    std::wstring body = path;
    if (StartsWith(path, kLongUncPrefix, kLongUncPrefixLength)) {
        prefix = kLongUncPrefix;
        // The two backslashes are put back so that the split keeps "\\srv" together as the root
        // component.
        body = L"\\\\" + path.substr(kLongUncPrefixLength);
    } else if (StartsWith(path, kLongPrefix, kLongPrefixLength)) {
        prefix = kLongPrefix;
        body = path.substr(kLongPrefixLength);
    }
    std::vector<std::wstring> resolved;
    for (const std::wstring& component : SplitPath(CollapseSeparators(body))) {
        if (component == L".") continue;
        if (component == L"..") {
            // Element 0 is the root, so ".." removes something only while at least two are held:
            // from C:, a it takes a, from C: alone nothing.
            if (resolved.size() >= 2) resolved.pop_back();
            continue;
        }
        resolved.push_back(component);
    }
    std::wstring result;
    for (const std::wstring& component : resolved) {
        const std::wstring part = Normalize(component);
        if (part.empty()) continue;
        if (!result.empty()) result += L'\\';
        result += part;
    }
    // A path of nothing but backslashes ends here, because its single component trims to an empty
    // text.
    if (result.empty()) return;  // nothing usable came out: keep the input
    if (prefix == kLongUncPrefix && StartsWith(result, L"\\\\", 2)) {
        result = prefix + result.substr(2);
    } else if (!prefix.empty()) {
        result = prefix + result;
    }
    path.swap(result);
}

std::wstring FindExistingAncestor(const std::wstring& path, std::wstring& missingRest) {
    std::wstring current = path;
    std::wstring rest;
    bool missing = false;
    // Each round moves the last name of current to the front of rest. Any failure of the query
    // counts as missing, a refused access included.
    while (!current.empty() && GetFileAttributesW(AddLongPathPrefix(current).c_str()) == INVALID_FILE_ATTRIBUTES) {
        missing = true;
        const std::wstring name = Normalize(GetFileName(current));
        // name is empty when current ends in a backslash; that round only shortens current and
        // adds nothing to rest.
        if (!name.empty()) rest = rest.empty() ? name : name + L"\\" + rest;
        // The parent is shorter than current and finally empty, so the loop ends even when the
        // root does not exist.
        current = GetParent(current);
    }
    if (missing) missingRest.swap(rest);
    return current;
}

}  // namespace PathUtil
