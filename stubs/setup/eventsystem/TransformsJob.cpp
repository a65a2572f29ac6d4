#include "stubs/setup/eventsystem/TransformsJob.h"

#include <string>
#include <vector>

#include "platform/core/PathUtil.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/SessionSettings.h"
#include "stubs/setup/eventsystem/MsiBaseInstaller.h"

int32_t TransformsJob::Run() {
    SessionSettings* settings = installer_.GetSettings();
    const std::wstring list = settings->GetProperty(L"TRANSFORMS");
    // The installer resolves a relative transform name against the current
    // directory, not against the package. The trailing backslash keeps a
    // drive root ("C:") from meaning that drive's current directory.
    const std::wstring folder = settings->GetOriginalPackageFolder();
    if (!folder.empty())
        SetCurrentDirectoryW(PathUtil::AddLongPathPrefix(folder + L"\\").c_str());
    for (const std::wstring& transform : StringUtil::Split(list, L";"))
        installer_.ApplyTransform(transform);
    return 0;
}

int TransformsJob::Execute(IBootstrapperProgress* progress, void* context) {
    Run();
    if (progress)
        progress->End(0, 0);
    return 0;
}
