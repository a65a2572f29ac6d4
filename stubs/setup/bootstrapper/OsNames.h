#pragma once
// The names by which a prerequisite's settings name Windows systems
// ("Windows 7 SP1 x86", "Windows Server 2016 x64" ...): a detailed name
// (service pack or Windows 10 release) and a general one.
#include "platform/core/OsVersion.h"
#include "platform/core/RcString.h"

class OsNames {
public:
    // Both names of the system that os describes; "OsNotIdentified" for a
    // version the tables do not know.
    explicit OsNames(const OsVersion& os);

    // The names of the running system, computed on first use and kept.
    static const OsNames& ForRunningSystem();

    static RcString DetailedNameOf(const OsVersion& os);
    static RcString GeneralNameOf(const OsVersion& os);

    const RcString& GetDetailedName() const { return detailed_; }
    const RcString& GetGeneralName() const { return general_; }
    bool Is64BitWindows() const { return is64BitWindows_; }

    // False when the list of this system's platform (list64 on 64-bit
    // Windows, else list32; names separated by ", ") names this system, or
    // equals the platform's complete list; true otherwise (also when empty).
    bool PrerequisiteAppliesToOs(const RcString& list32, const RcString& list64) const;

private:
    RcString detailed_;
    RcString general_;
    bool is64BitWindows_;
};

// The same questions for the running system.
RcString GetOsDetailedName();
RcString GetOsGeneralName();
bool PrerequisiteAppliesToOs(const RcString& list32, const RcString& list64);
