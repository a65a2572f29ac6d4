#pragma once
// The running Windows version, read once per process from the registry (the
// version functions of the system lie to programs without a manifest).
#include <windows.h>

// Suite bits of OsVersion::suiteMask, from the names of ProductSuite.
enum OsSuiteBits : WORD {
    kSuiteSmallBusiness = 0x0001,
    kSuiteEnterprise = 0x0002,
    kSuiteBackOffice = 0x0004,
    kSuiteCommunicationServer = 0x0008,
    kSuiteTerminalServer = 0x0010,
    kSuiteSmallBusinessRestricted = 0x0020,
    kSuiteEmbeddedNt = 0x0040,
    kSuiteDataCenter = 0x0080,
    kSuitePersonal = 0x0200,
    kSuiteBlade = 0x0400,
    kSuiteEmbeddedRestricted = 0x0800,
    kSuiteSecurityAppliance = 0x1000,
    kSuiteStorageServer = 0x2000,
    kSuiteComputeServer = 0x4000,
};

struct OsVersion {
    // A record for comparisons: the given major and minor, everything else at
    // its default (workstation, no suites, release 1507).
    explicit OsVersion(DWORD majorVersion = 0, DWORD minorVersion = 0) : major(majorVersion), minor(minorVersion) {}

    DWORD major;
    DWORD minor;
    DWORD build = 0;
    DWORD servicePack = 0;
    wchar_t csdText[128] = {};
    WORD productType = VER_NT_WORKSTATION;  // 1 workstation, 2 domain controller, 3 server
    WORD suiteMask = 0;
    bool isServer = false;
    bool isWow64 = false;
    DWORD releaseId = 1507;
};

// The process-wide record of the running system, filled on the first call
// (from HKEY_LOCAL_MACHINE, 64-bit view) and never changed afterwards.
// Missing values keep the defaults. Not locked: the first call happens on the
// main thread before other threads start.
const OsVersion& DetectOsVersion();

// Fills record from the keys "Software\Microsoft\Windows NT\CurrentVersion"
// and "SYSTEM\CurrentControlSet\Control\ProductOptions" below machineRoot, and
// the WOW64 flag from the process. Values that are missing leave the record's
// fields as they are. Returns false when the version key cannot be opened.
bool ReadOsVersion(HKEY machineRoot, OsVersion& record);

// Compares major, minor, service pack and build, in that order, as unsigned
// numbers: negative, 0 or positive.
int CompareOsVersion(const OsVersion& a, const OsVersion& b);

// Version tests on a given record, and on the running system.
bool IsWindowsXp(const OsVersion& os);            // 5.1 or 5.2
bool IsWindowsVistaOrLater(const OsVersion& os);  // 6.0 or later
bool IsWindows7OrLater(const OsVersion& os);      // 6.1 or later
bool IsWindows10OrLater(const OsVersion& os);     // 10.0 or later
bool IsWindowsXp();
bool IsWindowsVistaOrLater();
bool IsWindows7OrLater();
bool IsWindows10OrLater();
