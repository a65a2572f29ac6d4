#include "platform/core/ResourceTexts.h"
#include "platform/core/Printf.h"
#include "platform/core/ResourceModule.h"
#include <objbase.h>
#include <vector>

namespace {

// Frees a FormatMessage buffer allocated by the system.
class LocalBuffer {
public:
    LocalBuffer() = default;
    ~LocalBuffer() {
        if (text_)
            LocalFree(text_);
    }
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    wchar_t** Receive() { return &text_; }
    const wchar_t* Get() const { return text_; }

private:
    wchar_t* text_ = nullptr;
};

}  // namespace

std::wstring LoadResString(UINT id) { return LoadResString(GetResourceModule(), id); }

std::wstring LoadResString(HMODULE module, UINT id) {
    // LoadStringW cuts the text to fit and says only how much it copied, so a
    // full buffer means "maybe more": grow until the count stays below it.
    std::vector<wchar_t> buffer(256);
    int copied = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
    if (copied <= 0)
        return std::wstring();
    if (copied <= 254)
        return std::wstring(buffer.data(), static_cast<size_t>(copied));
    for (;;) {
        int n = copied * 2;
        buffer.assign(static_cast<size_t>(n) + 1, L'\0');
        copied = LoadStringW(module, id, buffer.data(), n + 1);
        if (copied != n)
            break;
    }
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

std::wstring GetWindowsErrorText(DWORD code) {
    // IGNORE_INSERTS: a message with %1 inserts would otherwise read
    // arguments that nobody passed.
    LocalBuffer text;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(text.Receive()), 0, nullptr);
    if (length == 0 || !text.Get())
        return WFormat(L"Failed to get Windows error message [win32 error 0x%x].", code);
    return std::wstring(text.Get(), length);
}

RcString FormatSystemMessage(DWORD code) {
    LocalBuffer text;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<wchar_t*>(text.Receive()), 0, nullptr);
    if (length == 0 || !text.Get())
        return RcString(WFormat(L"%d", static_cast<int>(code)));
    return RcString(text.Get(), static_cast<int>(length));
}

bool IsGuid(const wchar_t* text) {
    // CLSIDFromString also resolves ProgIDs through the registry, so only the
    // registry form's shape goes to it.
    if (!text)
        return false;
    size_t length = wcslen(text);
    if (length != 38 || text[0] != L'{' || text[37] != L'}')
        return false;
    CLSID clsid;
    return SUCCEEDED(CLSIDFromString(const_cast<wchar_t*>(text), &clsid));
}
