/*
 * Supplies the executable path and Windows version check through function pointers in one static
 * table. GetPackageTrustSeams returns a reference, so assigning to it changes later lookups.
 */
#include "stubs/setup/eventsystem/PackageTrustSeams.h"

#include "platform/core/OsVersion.h"
#include "platform/core/PathUtil.h"

namespace {

std::wstring RealExecutablePath() { return PathUtil::ToLongPathForm(PathUtil::GetModulePath()); }

bool RealIsWindows7OrLater() { return IsWindows7OrLater(); }

}  // namespace

PackageTrustSeams RealPackageTrustSeams() { return PackageTrustSeams{&RealExecutablePath, &RealIsWindows7OrLater}; }

PackageTrustSeams& GetPackageTrustSeams() {
    static PackageTrustSeams seams = RealPackageTrustSeams();
    return seams;
}
