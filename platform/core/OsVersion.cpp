/*
 * Fills a version record from the registry and answers version questions by comparing records.
 * ReadOsVersion opens two keys and hands each to a helper that overwrites only the fields whose
 * values it finds. DetectOsVersion does this once for the running system and keeps the record; the
 * tests without a parameter pass that record to the tests that take one.
 */
#include "platform/core/OsVersion.h"
#include "platform/core/Holders.h"
#include "platform/core/Registry.h"
#include "platform/core/Wow64RedirectionGuard.h"
#include <cstring>

namespace {

struct SuiteName {
    const wchar_t* name;
    WORD bit;
};

// Names are matched whole and case-sensitively against the items of ProductSuite; an item not
// listed here sets no bit.
const SuiteName kSuiteNames[] = {
    {L"Small Business", kSuiteSmallBusiness},
    {L"Enterprise", kSuiteEnterprise},
    {L"BackOffice", kSuiteBackOffice},
    {L"CommunicationServer", kSuiteCommunicationServer},
    {L"Terminal Server", kSuiteTerminalServer},
    {L"Small Business(Restricted)", kSuiteSmallBusinessRestricted},
    {L"EmbeddedNT", kSuiteEmbeddedNt},
    {L"DataCenter", kSuiteDataCenter},
    {L"Personal", kSuitePersonal},
    {L"Blade", kSuiteBlade},
    {L"Embedded(Restricted)", kSuiteEmbeddedRestricted},
    {L"Security Appliance", kSuiteSecurityAppliance},
    {L"Storage Server", kSuiteStorageServer},
    {L"Compute Server", kSuiteComputeServer},
};

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

// value is written only when a complete REG_DWORD was read, so the caller's variable otherwise
// keeps what it held.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value) {
    DWORD type = 0, data = 0, size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    value = data;
    return true;
}

// Stops at the first character that is no digit: "7601" gives 7601, and a text that starts with
// something else gives 0.
DWORD DecimalValue(const RcString& text) {
    DWORD value = 0;
    for (int i = 0; i < text.GetLength() && IsDigit(text[i]); ++i)
        value = value * 10 + static_cast<DWORD>(text[i] - L'0');
    return value;
}

void ReadVersionKey(HKEY key, OsVersion& record) {
    DWORD major = 0, minor = 0;
    // The numeric values come first because Windows 10 and later still hold "6.3" in the
    // CurrentVersion text. A major of 0 counts as missing.
    bool haveMajor = ReadDword(key, L"CurrentMajorVersionNumber", major) && major != 0;
    if (haveMajor) {
        record.major = major;
        if (ReadDword(key, L"CurrentMinorVersionNumber", minor))
            record.minor = minor;
    } else {
        RcString text;
        // Before Windows 10 the version is only a text such as "6.3".
        if (ReadRegistryValueAsText(key, L"CurrentVersion", text) && text.GetLength() == 3 && IsDigit(text[0]) &&
            IsDigit(text[2])) {
            // "6.3" gives major 6 and minor 3. The length test above makes positions 0 and 2 the
            // only digits; a longer text leaves both fields alone.
            record.major = static_cast<DWORD>(text[0] - L'0');
            record.minor = static_cast<DWORD>(text[2] - L'0');
        }
    }
    RcString text;
    if (ReadRegistryValueAsText(key, L"CurrentBuildNumber", text))
        record.build = DecimalValue(text);
    if (ReadRegistryValueAsText(key, L"ReleaseId", text))
        record.releaseId = DecimalValue(text);
    if (ReadRegistryValueAsText(key, L"CSDVersion", text)) {
        // csdText has 128 characters, so at most 127 are copied and the terminator always fits.
        int length = text.GetLength() < 127 ? text.GetLength() : 127;
        wmemcpy(record.csdText, text.GetString(), static_cast<size_t>(length));
        record.csdText[length] = L'\0';
        // "Service Pack 3"; a text that does not end in a digit names no number.
        if (length > 0 && IsDigit(record.csdText[length - 1]))
            record.servicePack = static_cast<DWORD>(record.csdText[length - 1] - L'0');
    }
}

void ReadProductOptions(HKEY key, OsVersion& record) {
    RcString type;
    if (ReadRegistryValueAsText(key, L"ProductType", type)) {
        if (type == L"WinNT") {
            record.productType = VER_NT_WORKSTATION;
            record.isServer = false;
        } else if (type == L"ServerNT") {
            record.productType = VER_NT_SERVER;
            record.isServer = true;
        } else {
            // Any other text counts as a domain controller, which is also a server. When the value
            // is missing, both fields stay as they were.
            record.productType = VER_NT_DOMAIN_CONTROLLER;
            record.isServer = true;
        }
    }
    RcString suites;
    if (ReadRegistryValueAsText(key, L"ProductSuite", suites)) {
        // The items of the multi-string stay separated by NULs.
        const std::wstring& all = suites.Std();
        size_t start = 0;
        // The items "Terminal Server" and "Personal" set 0x0010 and 0x0200, together 0x0210. Empty
        // items, such as one after a closing NUL, match no name. After the last item start is
        // all.size() + 1, which ends the loop.
        while (start <= all.size()) {
            size_t end = all.find(L'\0', start);
            if (end == std::wstring::npos)
                end = all.size();
            std::wstring name = all.substr(start, end - start);
            for (const SuiteName& suite : kSuiteNames) {
                if (name == suite.name)
                    record.suiteMask |= suite.bit;
            }
            start = end + 1;
        }
    }
}

// Compares instead of subtracting, since a DWORD difference would wrap and lose its sign.
int CompareUnsigned(DWORD a, DWORD b) { return a == b ? 0 : (a < b ? -1 : 1); }

}  // namespace

bool ReadOsVersion(HKEY machineRoot, OsVersion& record) {
    record.isWow64 = IsRunningUnderWow64();
    ScopedRegKey version;
    // The 64-bit view is requested because a 32-bit process on 64-bit Windows would otherwise be
    // redirected to the separate 32-bit branch of Software.
    if (RegOpenKeyExW(machineRoot, L"Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ | KEY_WOW64_64KEY,
                      version.Receive()) != ERROR_SUCCESS)
        return false;
    ReadVersionKey(version.Get(), record);
    ScopedRegKey options;
    // A missing options key is no failure: the version is already read, and the product fields
    // keep their values.
    if (RegOpenKeyExW(machineRoot, L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_READ | KEY_WOW64_64KEY, options.Receive()) == ERROR_SUCCESS)
        ReadProductOptions(options.Get(), record);
    return true;
}

const OsVersion& DetectOsVersion() {
    static const OsVersion running = [] {
        OsVersion record;
        // The result is not needed: if the version key cannot be opened, the version stays 0.0 and
        // every version test below answers false.
        ReadOsVersion(HKEY_LOCAL_MACHINE, record);
        return record;
    }();
    return running;
}

// The first difference decides, so a higher service pack outweighs any build number. Product type,
// suites and release id are not compared; records that differ only there give 0.
int CompareOsVersion(const OsVersion& a, const OsVersion& b) {
    if (int c = CompareUnsigned(a.major, b.major))
        return c;
    if (int c = CompareUnsigned(a.minor, b.minor))
        return c;
    if (int c = CompareUnsigned(a.servicePack, b.servicePack))
        return c;
    return CompareUnsigned(a.build, b.build);
}

// An exact match, not a lower bound: 5.0 and 6.0 both give false.
bool IsWindowsXp(const OsVersion& os) { return os.major == 5 && (os.minor == 1 || os.minor == 2); }

bool IsWindowsVistaOrLater(const OsVersion& os) {
    // The reference record has service pack 0 and build 0, the lowest values, so every 6.0 system
    // compares equal or higher, while 5.2 is already lower by its major number.
    static const OsVersion vista(6, 0);
    return CompareOsVersion(os, vista) >= 0;
}

bool IsWindows7OrLater(const OsVersion& os) {
    static const OsVersion seven(6, 1);
    return CompareOsVersion(os, seven) >= 0;
}

bool IsWindows10OrLater(const OsVersion& os) {
    // Windows 11 also reports 10.0, so this test is true there as well; only the build number
    // tells the two apart.
    static const OsVersion ten(10, 0);
    return CompareOsVersion(os, ten) >= 0;
}

bool IsWindowsXp() { return IsWindowsXp(DetectOsVersion()); }
bool IsWindowsVistaOrLater() { return IsWindowsVistaOrLater(DetectOsVersion()); }
bool IsWindows7OrLater() { return IsWindows7OrLater(DetectOsVersion()); }
bool IsWindows10OrLater() { return IsWindows10OrLater(DetectOsVersion()); }
