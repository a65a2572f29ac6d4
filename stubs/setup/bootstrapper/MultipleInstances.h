#pragma once
// The package's side-by-side instances: read from its MultipleInstances and
// MultipleInstancesProps tables and properties, matched against the products
// installed, chosen on the command line or in the instance dialog, and turned
// into the transforms and properties of the installation.
//
// One object per process (Instance); tests make their own. Used on the
// installer thread; the list control's clicks set listChoice* from the UI
// thread while the installer thread waits for the dialog. Entries keep their
// addresses for the object's life (selected and listChoice* point at them).
#include "platform/core/VersionNumber.h"
#include <windows.h>
#include <msi.h>
#include <deque>
#include <string>
#include <vector>

class CommandLineOptions;
class IBootstrapper;
class MsiDbSupport;
class PayloadExtractor;

struct InstanceInfo {
    std::wstring instKey;
    std::wstring instanceId;
    std::wstring displayName;
    std::wstring productCode;
    std::wstring oldProductCode;
    std::wstring installedProductCode;
    VersionNumber installedVersion;
    VersionNumber packageVersion;
    std::wstring installLocation;
    bool installed = false;
    bool olderThanPackage = false;
    int order = 0;
};

// The installer queries about installed products, replaceable by tests.
struct InstalledProductQueries {
    UINT(WINAPI* enumRelatedProducts)(LPCWSTR upgradeCode, DWORD reserved, DWORD index, LPWSTR productCode);
    UINT(WINAPI* getProductInfo)(LPCWSTR product, LPCWSTR property, LPWSTR value, LPDWORD size);
    // The registry path value reader (first view default, then 64-bit).
    std::wstring (*readRegistryPathValue)(const wchar_t* path, bool use64BitView);
};
InstalledProductQueries DefaultInstalledProductQueries();

class MultipleInstances {
public:
    MultipleInstances();
    // Deletes the working copy targetPackagePath (errors ignored).
    ~MultipleInstances();
    MultipleInstances(const MultipleInstances&) = delete;
    MultipleInstances& operator=(const MultipleInstances&) = delete;

    // The process-wide object, built on first use.
    static MultipleInstances& Instance();

    // Reads the package's entry and tables once per object (a second call
    // keeps the entries and a decision made by the command line), detects
    // the installed instances and sets TW_EXIST_INSTANCES /
    // TW_EXIST_NEW_INSTANCES = "1" in the session. True when an instance
    // option of the command line decided the instance. bootstrapper may be
    // null (no extractor, no options).
    bool LoadInstances(MsiDbSupport* db, IBootstrapper* bootstrapper);
    // Marks the entries related products show installed; anyInstalled.
    bool DetectInstances();
    // Reads name, location and version of each installed entry; the number
    // of installed entries older than the package.
    int RefreshInstalledInstances();
    // The first entry with info's product code, or (info's display name not
    // empty) with its display name; -1 when none.
    int FindInstance(const InstanceInfo& info) const;
    InstanceInfo* FindInstanceById(const std::wstring& id);
    // The instance id recorded for an installed product (registry value
    // named by the code below Software\<manufacturer>\<upgrade code>, HKLM
    // then HKCU, without its first character), else the id of the entry whose
    // oldProductCode is the code; empty otherwise.
    std::wstring GetInstalledInstanceId(const std::wstring& productCode) const;
    bool IsMainInstance(const InstanceInfo* entry) const;

    // The instance dialog's result: kind 0 new instance, 1 maintain; name
    // trimmed of blanks.
    void SelectInstance(int kind, const std::wstring& name);
    // "/newinst", "/selinst", "/upgrdinst" (with "/instname"): true when one
    // of them decided the instance; its text goes to commandLineProperties.
    bool ProcessCommandLineInstances(const CommandLineOptions* options);
    // The command-line pieces for the chosen instance (blank-separated,
    // beginning and ending with a blank, or empty); upgradeNotice set when a
    // maintained instance is older than the package. Maintaining with no
    // entry chosen gives the empty text (logged).
    std::wstring GetCommandLineProperties(std::wstring& out, bool& upgradeNotice);
    // The transform renaming the template package to instanceName, in the
    // working folder folderName below the extraction folder; empty when the
    // template cannot be copied.
    std::wstring BuildCustomNameTransform(const std::wstring& folderName);
    // A transform giving the template a new product code and a name; empty
    // when the template cannot be copied.
    std::wstring BuildDynamicInstanceTransform();
    // Entry 0's display name with the first " #N" suffix whose name no entry
    // has; suffix receives " #N".
    std::wstring MakeDefaultInstanceName(std::wstring& name, std::wstring& suffix) const;
    std::wstring InstanceTransformPath(const std::wstring& instanceId) const;

    // Entries in list order (CompareInstanceOrder, stable); entry 0 stays
    // first in instances.
    std::vector<InstanceInfo*> SortedInstances();

    void SetQueries(const InstalledProductQueries& queries) { queries_ = queries; }

    bool dynamicInstances = false;
    bool majorUpgrades = false;
    bool handledByCommandLine = false;
    bool anyInstalled = false;
    bool olderInstancesOnly = false;
    int selectionKind = 0;
    InstanceInfo* selected = nullptr;
    InstanceInfo* listChoiceInstalled = nullptr;
    InstanceInfo* listChoiceNew = nullptr;
    std::wstring instanceName;
    PayloadExtractor* extractor = nullptr;
    std::wstring targetPackagePath;
    std::wstring customTransformPath;
    std::wstring instanceFilesFolder;
    std::wstring manufacturer;
    std::wstring upgradeCode;
    std::wstring packageInstanceId;
    std::wstring commandLineProperties;
    std::deque<InstanceInfo> instances;

private:
    friend class NamedTableVisitor;
    void OnTableRow(const std::wstring& table, const std::vector<std::wstring>& values);
    // "/upgrdinst" and a maintained older instance: the text for entry t.
    std::wstring UpgradeText(const InstanceInfo& t);
    // The text of a new instance other than the main one.
    std::wstring NewInstanceText(const std::wstring& instanceId);
    // The entry "/selinst" and "/upgrdinst" name by product code: an entry
    // installed under it, else temp filled from the installed product.
    const InstanceInfo* EntryForProductCode(const std::wstring& code, InstanceInfo& temp);
    // Extracts the template and copies it over the working copy in
    // folderName; false when the copy fails.
    bool PrepareWorkingCopy(const std::wstring& folderName, std::wstring& templatePath);
    std::wstring ExtractionFolder() const;

    InstalledProductQueries queries_;
    bool tablesRead_ = false;
};

// The installed product's property through the installer's two-step read;
// false (text empty) when it cannot be read.
bool GetProductInfoText(const InstalledProductQueries& queries, const std::wstring& productCode,
                        const wchar_t* property, std::wstring& text);
// -1, 0, 1 by order: the list control's sort order.
int CompareInstanceOrder(const InstanceInfo& a, const InstanceInfo& b);
// " " + PropertyValue for each MultipleInstancesProps row in table order;
// empty without the table.
std::wstring GetInstancePropsText(MSIHANDLE session);
// Sets a Property row (inserted or updated, the value bound) in the package
// file and commits; false when opening, the statement or the commit fails.
bool SetMsiFileProperty(const std::wstring& path, const std::wstring& name, const std::wstring& value);
// The transform from the template to the target at transform (our own
// writer, error conditions 0x3F, no validation): transform, or empty when a
// package cannot be read or the file written.
std::wstring GenerateInstanceTransform(std::wstring& out, const std::wstring& templatePath,
                                       const std::wstring& targetPath, const std::wstring& transformPath);
