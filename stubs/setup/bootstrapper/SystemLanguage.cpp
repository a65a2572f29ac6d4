/*
 * Walks a ';'-terminated list of decimal language ids looking for one id; the system variant
 * supplies the machine's default language and logs it first.
 */
#include "stubs/setup/bootstrapper/SystemLanguage.h"

#include "platform/core/Printf.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"

bool IsLanguageListed(const RcString& list, LANGID language) {
    if (list.IsEmpty())
        return true;
    int start = 0;
    for (int end = list.Find(L';'); end >= 0; end = list.Find(L';', start)) {
        const RcString entry = list.Mid(start, end - start);
        // With L"1033;1031" just 1033 is tested: the search for the next ';' fails before 1031 is
        // cut out.
        if (static_cast<LANGID>(ParseDecimal(entry)) == language)
            return true;
        start = end + 1;
    }
    return false;
}

bool IsSystemLanguageListed(const RcString& list) {
    if (list.IsEmpty())
        return true;
    const LANGID language = GetSystemDefaultLangID();
    if (IsLoggingOn())
        SetupLog::Instance().Write(WFormat(L"SystemDefault LangID=%u", static_cast<unsigned>(language)).c_str());
    return IsLanguageListed(list, language);
}
