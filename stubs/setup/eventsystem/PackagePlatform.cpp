/*
 * Reads the Template text from a database's summary information and maps its first platform to an
 * architecture code. The two functions are independent: an empty text from a failed read parses as
 * x86, just like an empty platform list.
 */
#include "stubs/setup/eventsystem/PackagePlatform.h"

#include <msiquery.h>
#include <vector>

#include "platform/core/StringUtil.h"
#include "stubs/setup/eventsystem/ScopedMsiHandle.h"

namespace {

const wchar_t kBlanks[] = L" \t\r\n";

// Summary-information property id of the Template.
constexpr UINT kPidTemplate = 7;

}  // namespace

uint16_t ParsePackagePlatform(const std::wstring& templateText) {
    // Without a semicolon find gives npos and the whole text counts as platforms. "x64,Intel;1033"
    // becomes "x64,Intel", then "x64", which gives 9.
    const size_t semicolon = templateText.find(L';');
    const std::wstring platforms = StringUtil::Trim(templateText.substr(0, semicolon), kBlanks);
    if (platforms.empty()) return PlatformX86;
    const std::wstring first = platforms.substr(0, platforms.find(L','));
    if (first == L"Intel64") return PlatformItanium;
    if (first == L"x64") return PlatformX64;
    if (first == L"Intel") return PlatformX86;
    return PlatformNone;
}

std::wstring GetTemplateProperty(MSIHANDLE database) {
    MSIHANDLE handle = 0;
    if (MsiGetSummaryInformationW(database, nullptr, 19, &handle) != ERROR_SUCCESS) return {};
    ScopedMsiHandle summary(handle);
    UINT dataType = 0;
    INT intValue = 0;
    FILETIME time = {};
    DWORD length = 0;
    wchar_t empty[1] = {L'\0'};
    UINT rc = MsiSummaryInfoGetPropertyW(summary.Get(), kPidTemplate, &dataType, &intValue, &time, empty, &length);
    // Success without any buffer room means there is no text to fetch.
    if (rc == ERROR_SUCCESS) return {};
    if (rc != ERROR_MORE_DATA) return {};
    // The reported length excludes the null, so one more character is needed.
    std::vector<wchar_t> buffer(length + 1);
    length = static_cast<DWORD>(buffer.size());
    rc = MsiSummaryInfoGetPropertyW(summary.Get(), kPidTemplate, &dataType, &intValue, &time, buffer.data(), &length);
    if (rc != ERROR_SUCCESS) return {};
    return std::wstring(buffer.data(), length);
}
