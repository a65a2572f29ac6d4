/*
 * Packs a package and its settings into a copy of the setup, runs the result and reads back what
 * the installation left behind. Write describes the payload in JSON and has a host script build
 * the executable, whose path the caller then hands to Run. Everything lies in one scratch folder,
 * so runs that share a name there replace each other's files. The lookups are independent of that
 * folder: they ask the registry and Windows Installer, and they report a missing value as text
 * instead of failing.
 */
#include "tests/e2e/InstancesRunPayload.h"

#include "tests/e2e/HostPackageBuild.h"
#include "tests/e2e/SetupRunSupport.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <msi.h>

namespace instancesrun {

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be local to this file and the tests would not link.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\InstancesRunE2E";

namespace {
constexpr DWORD kRunLimitMs = 180000;
}

std::wstring UninstallDisplayName(const std::wstring& productCode) {
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayName", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

std::vector<std::wstring> RelatedProducts(const std::wstring& upgradeCode) {
    std::vector<std::wstring> codes;
    for (DWORD index = 0;; ++index) {
        // A product code is 38 characters with its braces, plus the terminating null.
        wchar_t code[39] = L"";
        if (MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, index, code) != ERROR_SUCCESS)
            return codes;
        codes.push_back(code);
    }
}

void RemoveProduct(const std::wstring& productCode) {
    if (MsiQueryProductStateW(productCode.c_str()) == INSTALLSTATE_UNKNOWN)
        return;
    // The UI level holds for the whole process, so later installer calls made from the test stay
    // silent too.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(productCode.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[2048] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

std::wstring PayloadFolder::Write(const std::string& name, const std::wstring& payloadId, const std::string& options,
                                  const std::string& package, const std::string& extraEntries) {
    const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
    const std::string unixSource = hostbuild::UnixPath(SourceDir());
    const std::string unixSetup = hostbuild::UnixPath(setup_);
    EXPECT_FALSE(unixFolder.empty() || unixSource.empty() || unixSetup.empty()) << "no host paths";
    const std::string id = hostbuild::Utf8(payloadId);
    // The text is escaped twice: "\\r\\n" here is \r\n in the JSON and a real line break in
    // settings.ini, and the six backslashes before the last r leave one backslash after the folder
    // name. The caller's options need the same escaping and must end with a line break, or
    // DefaultProdCode would join their last line.
    const std::string settings = "[GeneralOptions]\\r\\n" + options +
                                 "DefaultProdCode={12345678-1234-1234-1234-123456789ABC}\\r\\n"
                                 "ExtractionFolder=[TempFolder]tw-run-" + id + "\\\\\\r\\n";
    const std::string description =
        "{\"id\": \"" + id + "\", \"flags\": 514, \"entries\": [" +
        "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + settings + "\"}," +
        "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"" + package + "\"}" + extraEntries +
        "]}";
    // The status is written under another name and then renamed, so payload.status never appears
    // half written. A failing cd or rm skips the Python step and its code is reported instead.
    const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" + unixSource +
                               "/tools/payload/write_payload.py' --desc " + name + ".json --exe '" + unixSetup +
                               "' --out setup-" + name + ".exe > payload.log 2>&1\n"
                               "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
    const std::wstring status = folder_.File(L"payload.status");
    // Several payloads can be written in one folder; an old "0" left here could pass for the
    // success of this build.
    DeleteFileW(status.c_str());
    const std::wstring wideName(name.begin(), name.end());
    EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(wideName + L".json"), description));
    EXPECT_TRUE(hostbuild::WriteBytes(folder_.File(L"payload.sh"), script));
    EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
    // The line break comes from echo. On a mismatch the builder's own output is added to the
    // failure.
    EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(folder_.File(L"payload.log"));
    return folder_.File(L"setup-" + wideName + L".exe");
}

std::string PayloadFolder::TemplateEntry(const std::string& file) const {
    return ",{\"name\": \"instname-template.msi\", \"group\": 10, \"kind\": 16, \"file\": \"" + file + "\"}";
}

RunOutcome PayloadFolder::Run(const std::wstring& exe, const std::wstring& args, const std::wstring& logName) {
    RunOutcome outcome;
    const std::wstring log = folder_.File(logName);
    // Log names are reused between runs, so an old log must not be read as this run's.
    DeleteFileW(log.c_str());
    outcome.process = RunProcess(exe, args + L" /exelog \"" + log + L"\"", kRunLimitMs);
    outcome.log = setuprun::ReadLog(log);
    return outcome;
}

}  // namespace instancesrun
