/*
 * Checks whether an Appx package is present by splitting its full name and asking for its folder
 * under several architectures. The lookups go through replaceable functions, and the answer is
 * written through the pointers given to the constructor, which must stay valid until Execute ends.
 */
#include "stubs/setup/bootstrapper/AppxCheckJob.h"

#include "platform/core/AppxPackage.h"

#include <shlwapi.h>

namespace {

bool RealFolderExists(const RcString& path) { return PathFileExistsW(path) != FALSE; }

}  // namespace

AppxCheckJob::Seams AppxCheckJob::RealSeams() { return Seams{&GetAppxPackagePath, &RealFolderExists}; }

AppxCheckJob::Seams& AppxCheckJob::GetSeams() {
    static Seams seams = RealSeams();
    return seams;
}

AppxCheckJob::AppxCheckJob(bool* found, RcString* architecture, const RcString& packageFullName)
    : found_(found), architecture_(architecture), packageFullName_(packageFullName) {}

std::vector<RcString> AppxCheckJob::SplitFullName(const RcString& packageFullName) {
    // Starting with one part keeps empty fields: "n_1.0_x86__p" gives five parts, the fourth
    // empty. Any other count returns an empty list.
    std::vector<RcString> parts(1);
    for (int i = 0; i < packageFullName.GetLength(); ++i) {
        if (packageFullName[i] == L'_')
            parts.emplace_back();
        else
            parts.back() += packageFullName[i];
    }
    if (parts.size() != 5)
        parts.clear();
    return parts;
}

int AppxCheckJob::Execute(IBootstrapperProgress*, void*) {
    bool found = false;
    const std::vector<RcString> parts = SplitFullName(packageFullName_);
    if (!parts.empty()) {
        VersionNumber version;
        version.Parse(parts[1]);
        // The architecture from the name is tried first; the first hit wins.
        const RcString candidates[] = {parts[2], L"neutral", L"x86", L"x64"};
        const Seams& seams = GetSeams();
        for (const RcString& architecture : candidates) {
            RcString folder;
            if (seams.getPackagePath(parts[0], version, architecture, L"", parts[3], parts[4], folder) == 0 &&
                !folder.IsEmpty() && seams.folderExists(folder)) {
                found = true;
                if (architecture_)
                    *architecture_ = architecture;
                break;
            }
        }
    }
    // Written on a miss too, whereas the architecture is left untouched then.
    if (found_)
        *found_ = found;
    return 0;
}
