#include "stubs/setup/bootstrapper/IniFile.h"

#include "platform/core/Holders.h"

#include <vector>

namespace {

const DWORD kInitialBuffer = 256;
// Beyond this the profile functions' answers are not trusted to grow any more.
const DWORD kMaximumBuffer = 64u * 1024u * 1024u;

}  // namespace

DWORD IniFile::ReadFirstBytes(BYTE (&buffer)[4]) {
    for (BYTE& b : buffer)
        b = 0;
    ScopedHandle file(CreateFileW(Path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr))
        return GetLastError();
    return 0;
}

// The profile functions answer size - 1 (a value) or size - 2 (the name list)
// when the buffer was too small, so the buffer doubles until the answer is shorter.
bool IniFile::GetValue(const wchar_t* section, const wchar_t* key, RcString& value) {
    for (DWORD size = kInitialBuffer; size <= kMaximumBuffer; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD length = GetPrivateProfileStringW(section, key, L"", buffer.data(), size, Path);
        if (length != size - 1 || size == kMaximumBuffer) {
            value = RcString(buffer.data(), static_cast<int>(length));
            break;
        }
    }
    return !value.IsEmpty();
}

void IniFile::GetSectionNames(std::vector<RcString>& names) {
    names.clear();
    for (DWORD size = kInitialBuffer; size <= kMaximumBuffer; size *= 2) {
        std::vector<wchar_t> buffer(size + 2, L'\0');
        const DWORD length = GetPrivateProfileSectionNamesW(buffer.data(), size, Path);
        if (length == size - 2 && size != kMaximumBuffer)
            continue;
        for (DWORD pos = 0; pos < length;) {
            const wchar_t* name = buffer.data() + pos;
            const DWORD nameLength = static_cast<DWORD>(wcsnlen(name, length - pos));
            if (nameLength > 0)
                names.emplace_back(name, static_cast<int>(nameLength));
            pos += nameLength + 1;
        }
        break;
    }
}

bool IniFile::WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return WritePrivateProfileStringW(section, key, value, Path) != FALSE;
}

bool IniFile::DeleteFile() { return ::DeleteFileW(Path) != FALSE; }
