#pragma once
// The instance runs' fixtures: external-UI packages whose
// BootstrapperUISequence takes the instance step, payloads around them, and
// the installed products' names as the uninstall entries show them.
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include <windows.h>
#include <string>
#include <vector>

namespace instancesrun {

extern const wchar_t kRegistryKey[];

// The uninstall entry's DisplayName of an installed product; "<none>" when
// there is no entry.
std::wstring UninstallDisplayName(const std::wstring& productCode);
// The products installed under upgradeCode.
std::vector<std::wstring> RelatedProducts(const std::wstring& upgradeCode);
// Removes the product quietly when it is installed.
void RemoveProduct(const std::wstring& productCode);
// HKCU\kRegistryKey's value, "<none>" when missing.
std::wstring ReadTestValue(const std::wstring& name);

struct RunOutcome {
    ProcessResult process;
    std::wstring log;  // the setup's /exelog text
};

// A scratch folder with the packages, payloads and logs of one test.
class PayloadFolder {
public:
    explicit PayloadFolder(const std::wstring& setupExe) : setup_(setupExe) {}
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }

    // setup-<name>.exe: the setup with settings ("[GeneralOptions]" plus
    // options, one extraction folder per payload id) and package as
    // product.msi; extraEntries are further JSON entries (each beginning
    // with ",").
    std::wstring Write(const std::string& name, const std::wstring& payloadId, const std::string& options,
                       const std::string& package, const std::string& extraEntries = "");
    // The entry that carries file (a name in the folder) as the instance
    // template of the payload.
    std::string TemplateEntry(const std::string& file) const;
    // Runs exe with args plus "/exelog <log>", three minutes at most.
    RunOutcome Run(const std::wstring& exe, const std::wstring& args, const std::wstring& logName);

private:
    std::wstring setup_;
    ScratchFolder folder_;
};

}  // namespace instancesrun
