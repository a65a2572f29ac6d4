/*
 * Carries return values from the reboot store back into the prerequisites of the setup options.
 * Each store entry is first parsed as a number, then its name is decoded and matched against the
 * entries' RetValPropName.
 */
#include "stubs/setup/bootstrapper/PrerequisiteResults.h"

#include "stubs/setup/bootstrapper/InterbootContext.h"
#include "stubs/setup/bootstrapper/SetupOptions.h"
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Asks for the length first, then converts into a buffer of that size. The source length is
// explicit, so no terminator is counted. Empty or unconvertible text gives an empty string.
RcString FromAnsi(const std::string& text) {
    if (text.empty())
        return RcString();
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return RcString();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return RcString(std::move(wide));
}

// Takes "3010" or "-1"; "12a" fails because parsing stops before the end. value is written only on
// success.
bool ParseWholeNumber(const std::string& text, int& value) {
    // strtol would also take leading blanks and a "+".
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == text.c_str())
        return false;
    if (number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

void RestorePrerequisiteResults(InterbootContext& context, SetupOptions& options) {
    for (InterbootContext::Iterator it = context.Begin(), end = context.End(); it != end; ++it) {
        const std::pair<std::string, std::string> entry = *it;
        int value = 0;
        if (entry.first.empty() || !ParseWholeNumber(entry.second, value))
            continue;
        const RcString name = FromAnsi(entry.first);
        for (Prerequisite& prerequisite : options.Prerequisites) {
            // The search goes on after a match, so prerequisites sharing a name all get the value.
            if (!prerequisite.RetValPropName.IsEmpty() && prerequisite.RetValPropName.Compare(name) == 0) {
                prerequisite.ReturnValue = value;
                prerequisite.HasReturnValue = true;
            }
        }
    }
}
