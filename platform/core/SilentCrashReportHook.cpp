/*
 * Builds the product text from the application name, a fixed version and the build id.
 */
#include "platform/core/SilentCrashReportHook.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionPresenter.h"

#ifndef TW_BUILD_ID
#define TW_BUILD_ID 00000000
#endif
#define TW_STRINGIZE_(x) #x
// The extra step expands TW_BUILD_ID before # quotes it.
#define TW_STRINGIZE(x) TW_STRINGIZE_(x)

const wchar_t* SilentCrashReportHook::BuildId() { return TW_WIDEN(TW_STRINGIZE(TW_BUILD_ID)); }

std::wstring SilentCrashReportHook::GetProductText(bool withBuild) {
    std::wstring text = GetApplicationName() + L" 16.2";
    if (withBuild) {
        text += L" build ";
        text += BuildId();
    }
    return text;
}
