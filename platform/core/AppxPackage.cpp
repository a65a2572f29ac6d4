/*
 * Fills a package identity from the caller's values and asks Kernel32 for the package's folder.
 * The function is looked up at run time, so a system without it gives an error code instead of a
 * failed program start. The query runs with a MAX_PATH buffer first, and once more with the
 * reported size if that is too small.
 */
#include "platform/core/AppxPackage.h"
#include "platform/core/Holders.h"
#include "platform/core/SystemLibrary.h"
#include <vector>

namespace {

// The system's package identity (PACKAGE_ID), declared here because the
// headers of this toolchain predate it.
struct PackageIdentity {
    UINT32 reserved;
    UINT32 processorArchitecture;
    struct {
        // The parts run from revision up to major, the reverse of the written order, as the
        // system's structure lays them out.
        USHORT revision;
        USHORT build;
        USHORT minor;
        USHORT major;
    } version;
    const wchar_t* name;
    const wchar_t* publisher;
    const wchar_t* resourceId;
    const wchar_t* publisherId;
};

using GetPackagePathFn = LONG(WINAPI*)(const PackageIdentity*, UINT32, UINT32*, wchar_t*);

// Turns an empty text into null, so that an optional identity field counts as not given.
const wchar_t* NullWhenEmpty(const wchar_t* text) { return text && *text ? text : nullptr; }

}  // namespace

UINT32 GetAppxArchitectureCode(const wchar_t* architecture) {
    if (architecture && _wcsicmp(architecture, L"x64") == 0)
        return 9;  // PROCESSOR_ARCHITECTURE_AMD64
    if (architecture && _wcsicmp(architecture, L"neutral") == 0)
        return 11;  // PROCESSOR_ARCHITECTURE_NEUTRAL
    return 0;       // PROCESSOR_ARCHITECTURE_INTEL
}

LONG GetAppxPackagePath(const wchar_t* name, const VersionNumber& version, const wchar_t* architecture,
                        const wchar_t* publisher, const wchar_t* resourceId, const wchar_t* publisherId,
                        RcString& result) {
    LibraryHandle kernel32(LoadSystemLibrary(L"Kernel32.dll"));
    auto getPackagePath = kernel32.GetFunction<GetPackagePathFn>("GetPackagePath");
    if (!getPackagePath)
        return ERROR_INVALID_FUNCTION;

    PackageIdentity identity = {};
    identity.processorArchitecture = GetAppxArchitectureCode(architecture);
    // Each part keeps only its low 16 bits: 65536 would become 0.
    identity.version.major = static_cast<USHORT>(version.parts[0]);
    identity.version.minor = static_cast<USHORT>(version.parts[1]);
    identity.version.build = static_cast<USHORT>(version.parts[2]);
    identity.version.revision = static_cast<USHORT>(version.parts[3]);
    identity.name = name;
    identity.publisher = NullWhenEmpty(publisher);
    identity.resourceId = NullWhenEmpty(resourceId);
    identity.publisherId = publisherId;

    std::vector<wchar_t> path(MAX_PATH, L'\0');
    UINT32 length = static_cast<UINT32>(path.size());
    LONG rc = getPackagePath(&identity, 0, &length, path.data());
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
        // length now holds the size the system asked for; the extra element keeps the last one
        // free for the terminator.
        path.assign(length + 1, L'\0');
        length = static_cast<UINT32>(path.size());
        rc = getPackagePath(&identity, 0, &length, path.data());
    }
    // Guarantees an end to the text whatever the call wrote. result is set on failure too, so
    // callers must go by rc.
    path.back() = L'\0';
    result = RcString(path.data());
    return rc;
}
