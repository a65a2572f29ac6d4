#include "stubs/setup/eventsystem/ChildCommandLine.h"

#include <cstddef>
#include <cwchar>

namespace {

const wchar_t kClientProcessId[] = L"CLIENTPROCESSID";
const wchar_t kMoreCommandLine[] = L"TW_MORE_CMD_LINE=1";
constexpr size_t kSeparatorAllowance = 3;

bool EndsWithTwoBackslashes(const std::wstring& text) {
    const size_t n = text.size();
    return n >= 2 && text[n - 1] == L'\\' && text[n - 2] == L'\\';
}

std::wstring DoubleQuotes(const std::wstring& text) {
    std::wstring doubled;
    for (wchar_t ch : text) {
        doubled += ch;
        if (ch == L'"') doubled += L'"';
    }
    return doubled;
}

}  // namespace

std::wstring EncodeChildArgument(const std::wstring& arg) {
    // SplitCommandLine drops one of two trailing backslashes, quoted or not.
    const std::wstring tail = EndsWithTwoBackslashes(arg) ? L"\\" : L"";
    if (!arg.empty() && arg.find_first_of(L" \"") == std::wstring::npos) return arg + tail;
    const size_t eq = arg.find(L'=');
    if (eq != std::wstring::npos && eq > 0 && arg.find_first_of(L" \"") > eq)
        return arg.substr(0, eq + 1) + L"\"" + DoubleQuotes(arg.substr(eq + 1)) + tail + L"\"";
    return L"\"" + DoubleQuotes(arg) + tail + L"\"";
}

std::wstring JoinChildArguments(const std::vector<std::wstring>& args) {
    std::wstring joined;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) joined += L' ';
        joined += args[i];
    }
    return joined;
}

void HoldBackArguments(std::vector<std::wstring>& list, std::vector<std::wstring>& heldBack) {
    heldBack.clear();
    size_t length = 0;
    size_t clientIndex = list.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (clientIndex == list.size() && list[i].compare(0, wcslen(kClientProcessId), kClientProcessId) == 0)
            clientIndex = i;
        length += list[i].size() + kSeparatorAllowance;
        if (length > kExecuteCommandLineLimit) {
            // Too long before it, or nothing after it: passed whole (a child
            // asking for more data must always get an answer).
            if (clientIndex + 1 >= list.size()) return;
            heldBack.assign(list.begin() + static_cast<std::ptrdiff_t>(clientIndex) + 1, list.end());
            list.resize(clientIndex + 1);
            list.push_back(kMoreCommandLine);
            return;
        }
    }
}
