#pragma once
// The packages and payloads of the end-to-end runs whose bootstrapper steps
// take their choice from the package's own dialogs: an instance dialog (an
// InstancesList of the new instances, the instance radio buttons and the
// name edit), a language dialog (a radio button per language) and a
// modeless dialog that basic UI replaces by "BasicUIDlg".
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include <string>

namespace instancedialogs {

extern const wchar_t kRegistryKey[];  // below HKEY_CURRENT_USER
extern const wchar_t kMainCode[];
extern const wchar_t kI1Code[];
extern const wchar_t kI2Code[];
extern const wchar_t kUpgradeCode[];
extern const wchar_t kLanguageCode[];
extern const wchar_t kBasicCode[];

// HKCU\kRegistryKey's value, "<none>" when missing.
std::wstring ReadTestValue(const std::wstring& name);
// The uninstall entry's DisplayName, "<none>" without an entry.
std::wstring UninstallDisplayName(const std::wstring& productCode);
void RemoveProduct(const std::wstring& productCode);

class InstanceDialogsFolder {
public:
    explicit InstanceDialogsFolder(const std::wstring& setupExe) : setup_(setupExe) {}
    std::wstring File(const std::wstring& name) const { return folder_.File(name); }

    // instdlg.msi (kMainCode, "Tw Instance Dialogs"): instances I1 (Order 2,
    // kI1Code, embedded ":I1.mst") and I2 (Order 1, kI2Code, ":I2.mst"); its
    // BootstrapperUISequence runs ProcessInstances, InstDlg and
    // FinishProcessInstances (the last two while TW_EXIST_NEW_INSTANCES).
    // InstDlg "Instance choice": List (InstancesList, 0x4000,
    // "{50}{100}{200}Name,Version,Location"), "selected [TW_INSTANCE_SELECTED]",
    // radio "&Maintain an instance" / "A ne&w instance" on
    // INST_RADIOBUTTONGROUP_PROP (Maintain), the INSTNAME_EDIT_PROP edit,
    // "&Next". The component writes [ProductName] under [ProductCode].
    // Also instdlg-template.msi, the payload's name template. Path of
    // instdlg.msi.
    std::wstring BuildInstancePackage();
    // langdlg.msi in 1033 with ":1031" embedded: PrepareSelectLang, LangDlg
    // ("Language choice": "&English" 1033 / "&Deutsch" 1031 on
    // TW_BOOTSTRAPPERLANG, "&Next"), SelectLang; writes Lang =
    // [ProductLanguage] and BootLang = [TW_BOOTSTRAPPERLANG].
    std::wstring BuildLanguagePackage();
    // basicdlg.msi: BootstrapperUISequence rows Modeless (a dialog without
    // the modal bit, "Modeless text") and Modal ("Modal text"); BasicUIDlg
    // "Basic UI text". Writes Basic = "1".
    std::wstring BuildBasicPackage();

    // setup-<name>.exe around package (a file name in the folder) with
    // extraction folder [TempFolder]tw-run-<payloadId>; extraEntries are
    // further JSON entries, each beginning with ",".
    std::wstring WritePayload(const std::string& name, const std::wstring& payloadId, const std::string& package,
                              const std::string& extraEntries = "");
    // The entry carrying file as the instance name template.
    static std::string TemplateEntry(const std::string& file);

private:
    std::wstring setup_;
    ScratchFolder folder_;
};

}  // namespace instancedialogs
