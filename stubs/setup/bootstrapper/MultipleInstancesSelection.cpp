// The instance choice turned into command-line pieces and transforms.
#include "stubs/setup/bootstrapper/MultipleInstances.h"

#include <objbase.h>

#include "platform/core/FileUtil.h"
#include "platform/core/PathUtil.h"
#include "platform/core/SetupLog.h"
#include "platform/core/StringUtil.h"
#include "stubs/setup/bootstrapper/CommandLineOptions.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/eventsystem/MsiHandleSlot.h"
#include "stubs/setup/eventsystem/TransformWriter.h"

namespace {

const wchar_t kBlanks[] = L" \t";
const wchar_t kCommonUpgradeTransform[] = L"majorupgrade-content.mst";
// Every error condition suppressed, no validation: the working copy differs
// from the template only in its Property rows.
constexpr uint16_t kInstanceTransformErrors = 0x3F;

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Product codes need upper-case hexadecimal digits, hence the X formats. The text is 38 characters
// with braces and dashes, which fits the 40-character buffer with its terminator.
std::wstring GuidText(const GUID& g) {
    wchar_t text[40] = L"";
    swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return text;
}

// Runs a statement with exactly two parameter markers, bound in the order they appear in the SQL.
// Binding keeps quotes in an instance name from breaking the statement text.
bool RunStatement(MSIHANDLE database, const wchar_t* sql, const std::wstring& first, const std::wstring& second) {
    ScopedMsiHandle view;
    if (MsiDatabaseOpenViewW(database, sql, HandleSlot(view)) != ERROR_SUCCESS)
        return false;
    ScopedMsiHandle values(MsiCreateRecord(2));
    MsiRecordSetStringW(values.Get(), 1, first.c_str());
    MsiRecordSetStringW(values.Get(), 2, second.c_str());
    return MsiViewExecute(view.Get(), values.Get()) == ERROR_SUCCESS;
}

}  // namespace

bool SetMsiFileProperty(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    ScopedMsiHandle database;
    if (MsiOpenDatabaseW(path.c_str(), MSIDBOPEN_TRANSACT, HandleSlot(database)) != ERROR_SUCCESS)
        return false;
    bool exists = false;
    {
        // The lookup has its own block so that its view and records are released before the table
        // is changed.
        ScopedMsiHandle view;
        ScopedMsiHandle key(MsiCreateRecord(1));
        MsiRecordSetStringW(key.Get(), 1, name.c_str());
        if (MsiDatabaseOpenViewW(database.Get(), L"SELECT `Value` FROM `Property` WHERE `Property`=?",
                                 HandleSlot(view)) != ERROR_SUCCESS)
            return false;
        if (MsiViewExecute(view.Get(), key.Get()) != ERROR_SUCCESS)
            return false;
        ScopedMsiHandle row;
        exists = MsiViewFetch(view.Get(), HandleSlot(row)) == ERROR_SUCCESS;
    }
    // An INSERT fails on a key that exists and an UPDATE without a match changes nothing, so the
    // lookup picks the statement. The argument order differs because the value comes first in the
    // UPDATE and the name first in the INSERT.
    const bool done =
        exists ? RunStatement(database.Get(), L"UPDATE `Property` SET `Property`.`Value`=? WHERE `Property`=?", value,
                              name)
               : RunStatement(database.Get(), L"INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)", name,
                              value);
    // The database is opened in transacted mode, so the file changes at the commit; an earlier
    // failure leaves it as it was.
    return done && MsiDatabaseCommit(database.Get()) == ERROR_SUCCESS;
}

std::wstring GenerateInstanceTransform(std::wstring& out, const std::wstring& templatePath,
                                       const std::wstring& targetPath, const std::wstring& transformPath) {
    out.clear();
    if (TransformWriter::Write(templatePath, targetPath, transformPath, kInstanceTransformErrors, 0) ==
            ERROR_SUCCESS)
        out = transformPath;
    return out;
}

// Stores the choice for GetCommandLineProperties, which reads selectionKind, selected and
// instanceName later. The entry comes from the listChoice fields, so these must be set before the
// call.
void MultipleInstances::SelectInstance(int kind, const std::wstring& name) {
    selectionKind = kind;
    instanceName = StringUtil::Trim(name, kBlanks);
    if (kind == 1) {
        selected = listChoiceInstalled;
        if (IsLoggingOn()) {
            LogIfOn((L"User selected to maintain an installed instance:" +
                     (selected ? selected->instanceId : std::wstring())).c_str());
        }
    } else if (kind == 0) {
        // A dynamic instance has no entry before it is installed, so null stands for it;
        // NewInstanceText then works from instanceName alone.
        selected = dynamicInstances ? nullptr : listChoiceNew;
        LogIfOn(L"User selected a new instance");
    }
}

// With major upgrades the result is null when the code leads to no known instance id. Otherwise it
// is not null, but it may point at temp, so the caller must keep temp alive as long as it uses the
// result.
const InstanceInfo* MultipleInstances::EntryForProductCode(const std::wstring& code, InstanceInfo& temp) {
    if (majorUpgrades)
        return FindInstanceById(GetInstalledInstanceId(code));
    for (const InstanceInfo& entry : instances) {
        if (entry.installed && entry.installedProductCode == code)
            return &entry;
    }
    // Not found installed: the installed product itself tells where it lies,
    // else an upgrade would name an empty product code and location.
    temp = InstanceInfo();
    temp.productCode = code;
    temp.installedProductCode = code;
    GetProductInfoText(queries_, code, L"InstallLocation", temp.installLocation);
    return &temp;
}

bool MultipleInstances::ProcessCommandLineInstances(const CommandLineOptions* options) {
    handledByCommandLine = false;
    if (!options)
        return false;
    const ParsedOption* newInstance = options->FindOption(kOptNewInstance);
    const ParsedOption* selectInstance = options->FindOption(kOptSelectInstance);
    const ParsedOption* upgradeInstance = options->FindOption(kOptUpgradeInstance);
    if (!newInstance && !selectInstance && !upgradeInstance)
        return false;
    // Needed before any option is resolved: the lookups by product code use the installed marks,
    // and the transform texts use the instanceFilesFolder set there.
    DetectInstances();
    handledByCommandLine = true;
    commandLineProperties.clear();
    // When several options are given, the new instance wins over the selection, and the selection
    // over the upgrade.
    if (newInstance) {
        if (const ParsedOption* name = options->FindOption(kOptInstanceName))
            instanceName = name->value.Std();
        commandLineProperties = NewInstanceText(newInstance->value.Std());
    } else if (selectInstance) {
        InstanceInfo temp;
        const InstanceInfo* entry = EntryForProductCode(selectInstance->value.Std(), temp);
        // For the main instance, or a code that matches no entry, the text stays empty, yet the
        // command line still counts as having decided.
        if (entry && !IsMainInstance(entry))
            commandLineProperties = L" " + entry->productCode + L" ";
    } else {
        InstanceInfo temp;
        const InstanceInfo* entry = EntryForProductCode(upgradeInstance->value.Std(), temp);
        if (!entry)
            return false;
        commandLineProperties = UpgradeText(*entry);
    }
    return true;
}

// Gives one of three texts: the main instance gets the properties naming the installed product and
// its location, other instances under major upgrades also get their own package and transforms,
// and the rest are reinstalled in place under their product code.
std::wstring MultipleInstances::UpgradeText(const InstanceInfo& t) {
    const std::wstring installed = L" TW_INST_PRODCODES=" + t.installedProductCode + L" TW_INTANCE_LOCATION=" +
                                   Quoted(t.installLocation) + L" TW_INST_MAJORUPGRADE=1 ";
    if (IsMainInstance(&t))
        return installed;
    if (majorUpgrades) {
        // BuildCustomNameTransform takes the name from instanceName, so the installed display name
        // is put there first and the upgraded instance keeps it.
        instanceName = t.displayName;
        const std::wstring custom = BuildCustomNameTransform(upgradeCode);
        // For instance id I1 this names I1.msi as the package, and as transforms the common
        // upgrade transform, I1.mst and the custom name transform, in that order. Quotes enclose
        // the whole list because the paths may contain blanks.
        return L" " + Quoted(instanceFilesFolder + t.instanceId + L".msi") + L" TRANSFORMS=" +
               Quoted(instanceFilesFolder + kCommonUpgradeTransform + L";" + InstanceTransformPath(t.instanceId) +
                      L";" + custom) +
               installed;
    }
    // The v in the mode makes the installer use and recache the new package in place of its cached
    // one, which an upgrade under an unchanged product code depends on.
    return L" " + t.productCode + L" " + L" REINSTALL=ALL REINSTALLMODE=vomus ";
}

std::wstring MultipleInstances::NewInstanceText(const std::wstring& instanceId) {
    // Dynamic instances are left out because BuildDynamicInstanceTransform writes the name into
    // its own transform.
    const bool withCustom = !instanceName.empty() && !dynamicInstances;
    const std::wstring custom = withCustom ? BuildCustomNameTransform(upgradeCode) : std::wstring();
    if (majorUpgrades) {
        std::wstring transforms = instanceFilesFolder + kCommonUpgradeTransform + L";" +
                                  InstanceTransformPath(instanceId);
        if (withCustom)
            transforms += L";" + custom;
        return L" " + Quoted(instanceFilesFolder + instanceId + L".msi") + L" TRANSFORMS=" + Quoted(transforms) +
               L" TW_INST_MAJORUPGRADE=1 TW_NEWINST=1 ";
    }
    // The transform supplies a product code of its own, and MSINEWINSTANCE=1 tells the installer
    // to register a further instance beside those present.
    if (dynamicInstances)
        return L" TRANSFORMS=" + Quoted(BuildDynamicInstanceTransform()) + L" TW_INST_MAJORUPGRADE=1" +
               L" MSINEWINSTANCE=1 ";
    // The colon marks a transform stored inside the package, while the custom one is a file on
    // disk. Id I2 with a name gives ":I2.mst;" followed by that file's path, in quotes; without a
    // name the result is TRANSFORMS=:I2.mst.
    if (withCustom)
        return L" TRANSFORMS=" + Quoted(L":" + instanceId + L".mst;" + custom) + L" MSINEWINSTANCE=1 ";
    return L" TRANSFORMS=:" + instanceId + L".mst MSINEWINSTANCE=1 ";
}

// A decision from the command line takes precedence over the dialog's. This is more than a getter:
// through UpgradeText and NewInstanceText it can create the working copy and transform files.
std::wstring MultipleInstances::GetCommandLineProperties(std::wstring& out, bool& upgradeNotice) {
    upgradeNotice = false;
    out.clear();
    if (handledByCommandLine) {
        out = commandLineProperties;
    } else if (selectionKind == 1) {
        if (!selected) {
            LogIfOn(L"No installed instance was chosen to maintain");
        } else if (selected->olderThanPackage) {
            upgradeNotice = true;
            // Maintaining the main instance at the package's version or newer, without major
            // upgrades, needs no extra text, so out stays empty.
            out = UpgradeText(*selected);
        } else if (majorUpgrades || !IsMainInstance(selected)) {
            out = L" " + selected->productCode + L" ";
        }
    } else if (selectionKind == 0) {
        // A null selection can also mean the main instance: for dynamic instances that is the case
        // while entry 0 is not installed, so the first installation uses the package as it is.
        if (IsMainInstance(selected))
            out = L" TW_INST_MAJORUPGRADE=1 ";
        else
            out = NewInstanceText(selected ? selected->instanceId : std::wstring());
    }
    return out;
}

std::wstring MultipleInstances::ExtractionFolder() const {
    // The empty result makes PrepareWorkingCopy stop before it touches the extractor, so that
    // method needs no null check of its own.
    if (!extractor)
        return std::wstring();
    std::wstring folder = PathUtil::StripLongPathPrefix(extractor->GetExtractionFolder().Std());
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool MultipleInstances::PrepareWorkingCopy(const std::wstring& folderName, std::wstring& templatePath) {
    const std::wstring base = ExtractionFolder();
    if (base.empty())
        return false;
    RcString extracted;
    extractor->ExtractInstanceTemplate(extracted);
    templatePath = extracted.Std();
    const std::wstring folder = base + folderName + L"\\";
    FileUtil::CreateFolderPath(folder.c_str(), true);
    // Both paths are members: the callers build their transform from them, and the destructor
    // deletes the working copy.
    targetPackagePath = folder + L"instname-target.msi";
    customTransformPath = folder + L"instname-custom.mst";
    // FALSE lets the copy replace one left from an earlier run, so edits start from the plain
    // template each time.
    if (templatePath.empty() || !CopyFileW(templatePath.c_str(), targetPackagePath.c_str(), FALSE))
        return false;
    // A read-only template gives a read-only copy, which the installer cannot
    // open for writing.
    SetFileAttributesW(targetPackagePath.c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

std::wstring MultipleInstances::BuildCustomNameTransform(const std::wstring& folderName) {
    std::wstring templatePath;
    if (!PrepareWorkingCopy(folderName, templatePath))
        return std::wstring();
    // The edits go into the working copy and the template stays untouched. The transform is the
    // difference between the two, so it carries little more than the new names.
    if (SetMsiFileProperty(targetPackagePath, L"ProductName", instanceName)) {
        SetMsiFileProperty(targetPackagePath, L"TW_PRODUCTNAME_ARP", instanceName);
        std::wstring made;
        GenerateInstanceTransform(made, templatePath, targetPackagePath, customTransformPath);
    }
    return customTransformPath;
}

std::wstring MultipleInstances::BuildDynamicInstanceTransform() {
    GUID guid = {};
    CoCreateGuid(&guid);
    // The new product code also names the working folder, so each dynamic instance gets a folder
    // of its own.
    const std::wstring productCode = GuidText(guid);
    std::wstring templatePath;
    if (!PrepareWorkingCopy(productCode, templatePath))
        return std::wstring();
    // The InstanceId becomes the name the user gave, or just the suffix when none was given. With
    // "App" as entry 0's name and " #1" taken, instanceName becomes "App #2" and the id " #2".
    std::wstring idValue = instanceName;
    if (instanceName.empty()) {
        std::wstring name;
        MakeDefaultInstanceName(name, idValue);
        instanceName = name;
    }
    SetMsiFileProperty(targetPackagePath, L"ProductName", instanceName);
    SetMsiFileProperty(targetPackagePath, L"TW_PRODUCTNAME_ARP", instanceName);
    // The installer tells products apart by product code, so without this change the new instance
    // would count as the one already installed.
    SetMsiFileProperty(targetPackagePath, L"ProductCode", productCode);
    SetMsiFileProperty(targetPackagePath, L"InstanceId", idValue);
    std::wstring made;
    GenerateInstanceTransform(made, templatePath, targetPackagePath, customTransformPath);
    return customTransformPath;
}

std::wstring MultipleInstances::MakeDefaultInstanceName(std::wstring& name, std::wstring& suffix) const {
    const std::wstring base = instances.empty() ? std::wstring() : instances[0].displayName;
    // Names only: a probe's empty product code would match every entry
    // without one, and no name would ever be free.
    for (int n = 1;; ++n) {
        // Counts up from 1 until a name is free; with "App #1" and "App #2" in the list the result
        // is "App #3". Gaps are filled, so if just "App #2" exists the answer is "App #1". The
        // loop ends because the list is finite.
        suffix = L" #" + std::to_wstring(n);
        name = base + suffix;
        bool taken = false;
        for (const InstanceInfo& entry : instances)
            taken = taken || entry.displayName == name;
        if (!taken)
            return name;
    }
}

std::wstring MultipleInstances::InstanceTransformPath(const std::wstring& instanceId) const {
    // No separator is added here, so instanceFilesFolder has to end with a backslash already.
    return instanceFilesFolder + instanceId + L".mst";
}
