/*
 * Expands bracket, percent and exclamation mark references in one pass, appending plain text and
 * replacements to a separate result, and compares texts with literals or string resources. Folder
 * names go to ResolveFolderProperty; the other two kinds read the environment and the registry.
 */
#include "stubs/setup/bootstrapper/FormattedReferences.h"

#include "platform/core/FileUtil.h"
#include "platform/core/Registry.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/bootstrapper/FolderProperties.h"

RcString ResolveFormatted(const RcString& text, bool use64Bit) {
    RcString result;
    int pos = 0;
    const int length = text.GetLength();
    while (pos < length) {
        int open = -1;
        for (int i = pos; i < length && open < 0; ++i) {
            const wchar_t ch = text[i];
            if (ch == L'[' || ch == L'%' || ch == L'!')
                open = i;
        }
        if (open < 0) {
            result += text.Mid(pos);
            break;
        }
        result += text.Mid(pos, open - pos);

        const wchar_t kind = text[open];
        const wchar_t closing = kind == L'[' ? L']' : kind;
        // A registry reference names at least one character.
        const int close = text.Find(closing, open + (kind == L'!' ? 2 : 1));
        // An unclosed mark ends the whole scan: in "50% of [TempFolder]" the lone percent sign
        // keeps the folder from being expanded.
        if (close < 0) {
            result += text.Mid(open);
            break;
        }

        // In "a%TEMP%b" open is 1 and close is 6, so the name is the four characters from index 2
        // and scanning resumes at 7.
        RcString name = text.Mid(open + 1, close - open - 1);
        if (kind == L'[') {
            if (ResolveFolderProperty(name, use64Bit))
                result += name;
            else
                result += L"[" + name + L"]";
        } else if (kind == L'%') {
            RcString value;
            if (FileUtil::GetEnvVar(name, value))
                result += value;
        } else {
            result += ReadRegistryPathValue(name, use64Bit);
        }
        pos = close + 1;
    }
    return result;
}

bool EqualsText(const RcString& text, const char* literal) {
    RcString converted;
    MultiByteToCString(literal, converted, CP_THREAD_ACP);
    return text == converted;
}

bool EqualsText(const RcString& text, UINT resourceId) {
    RcString resource;
    // LoadString is tested first so that a missing resource does not equal an empty text.
    return resource.LoadString(resourceId) && text == resource;
}
