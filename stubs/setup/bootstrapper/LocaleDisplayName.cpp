/*
 * Builds the "<id>-<name>" text for a language, asking the system for the name.
 */
#include "stubs/setup/bootstrapper/LocaleDisplayName.h"
#include "platform/core/Printf.h"
#include <string>

RcString GetLocaleDisplayName(LANGID language) {
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    std::wstring name;
    // With no buffer the call returns the needed length including the terminator, which is cut off
    // again below.
    const int length = GetLocaleInfoW(locale, LOCALE_SLANGUAGE, nullptr, 0);
    if (length > 0) {
        name.resize(static_cast<size_t>(length));
        const int written = GetLocaleInfoW(locale, LOCALE_SLANGUAGE, &name[0], length);
        name.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
    }
    return RcString(WFormat(L"%d-%s", static_cast<int>(language), name.c_str()).c_str());
}
