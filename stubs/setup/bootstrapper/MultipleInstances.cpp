/*
 * Builds the list of instances a package can install and finds out which of them are on the
 * machine. LoadInstances reads the package's properties and then its two tables, whose rows come
 * back through NamedTableVisitor into OnTableRow. DetectInstances then matches the list against
 * the products sharing the upgrade code, and RefreshInstalledInstances fills in names, locations
 * and versions. Entry 0 is the package's own instance, and much of the logic relies on that
 * position. Questions about installed products go through queries_, so a test can replace the
 * installer and the registry together.
 */
#include "stubs/setup/bootstrapper/MultipleInstances.h"

#include "platform/core/Registry.h"
#include "platform/core/SetupLog.h"
#include "stubs/setup/bootstrapper/IBootstrapper.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/eventsystem/MsiDbSupport.h"
#include "stubs/setup/eventsystem/MsiTableReader.h"
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <algorithm>

namespace {

const wchar_t kInstancesTable[] = L"MultipleInstances";
const wchar_t kPropsTable[] = L"MultipleInstancesProps";
const wchar_t* const kInstanceColumns[] = {L"InstKey", L"InstancesId", L"Order", nullptr};
const wchar_t* const kPropsColumns[] = {L"Instance", L"PropertyName", L"PropertyValue", nullptr};

// A product code in braces plus the terminator.
constexpr DWORD kProductCodeBuffer = 39;

std::wstring ReadRegistryText(const wchar_t* path, bool use64BitView) {
    return ReadRegistryPathValue(path, use64BitView).Std();
}

// "Order" as an unsigned decimal number; 0 when it is not one.
int ParseOrder(const std::wstring& text) {
    if (text.empty())
        return 0;
    unsigned long value = 0;
    for (wchar_t c : text) {
        // Signs and blanks are refused too, so "-1" and " 5" both give 0, the same order as an
        // empty text.
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
        if (value > 0x7FFFFFFFul)
            return 0;
    }
    return static_cast<int>(value);
}

// Calls visit with one product code after another, the index counting up from 0 as the installer's
// enumeration requires. It stops when visit returns false or at the first result that is not
// success, so the normal end of the list and a failure look the same to the caller.
template <typename Visit>
void ForEachRelatedProduct(const InstalledProductQueries& queries, const std::wstring& upgradeCode, Visit visit) {
    if (upgradeCode.empty())
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t code[kProductCodeBuffer] = L"";
        if (queries.enumRelatedProducts(upgradeCode.c_str(), 0, index, code) != ERROR_SUCCESS)
            return;
        if (!visit(std::wstring(code)))
            return;
    }
}

}  // namespace

// Hands the rows of one of the two tables to the object.
class NamedTableVisitor : public TableRowVisitor {
public:
    NamedTableVisitor(std::wstring table, MultipleInstances* owner) : table_(std::move(table)), owner_(owner) {}
    bool OnRow(const std::vector<std::wstring>& values) override {
        owner_->OnTableRow(table_, values);
        return true;
    }

private:
    // Tells OnTableRow which of the two row layouts the values have, since both tables deliver
    // three columns.
    std::wstring table_;
    MultipleInstances* owner_;
};

InstalledProductQueries DefaultInstalledProductQueries() {
    return InstalledProductQueries{MsiEnumRelatedProductsW, MsiGetProductInfoW, ReadRegistryText};
}

bool GetProductInfoText(const InstalledProductQueries& queries, const std::wstring& productCode,
                        const wchar_t* property, std::wstring& text) {
    // Cleared first so that each early return leaves an empty text and no value from a previous
    // read.
    text.clear();
    if (productCode.empty())
        return false;
    wchar_t empty[1] = L"";
    DWORD size = 0;
    // The first call has no room for the value and serves to learn its length, so ERROR_MORE_DATA
    // is an expected answer here.
    UINT r = queries.getProductInfo(productCode.c_str(), property, empty, &size);
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA)
        return false;
    // The reported length leaves out the terminator. For a value of 4 characters the buffer gets
    // 5, size is passed as 5 and comes back as 4, and the final resize cuts the terminator off.
    std::wstring buffer(size + 1, L'\0');
    ++size;
    if (queries.getProductInfo(productCode.c_str(), property, &buffer[0], &size) != ERROR_SUCCESS)
        return false;
    buffer.resize(size);
    text = buffer;
    return true;
}

int CompareInstanceOrder(const InstanceInfo& a, const InstanceInfo& b) {
    return a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
}

std::wstring GetInstancePropsText(MSIHANDLE session) {
    MsiTableReader reader(session);
    const wchar_t* const columns[] = {L"PropertyValue", nullptr};
    std::wstring text;
    if (!reader.Query(kPropsTable, columns, nullptr, nullptr))
        return text;
    for (const MsiTableRow& row : reader.GetRows())
        text += L" " + row.GetValue(L"PropertyValue");
    return text;
}

MultipleInstances::MultipleInstances() : queries_(DefaultInstalledProductQueries()) {}

MultipleInstances::~MultipleInstances() {
    if (!targetPackagePath.empty())
        DeleteFileW(targetPackagePath.c_str());
}

MultipleInstances& MultipleInstances::Instance() {
    static MultipleInstances instance;
    return instance;
}

// An instance row appends an entry; a row of the other table fills a product code of an entry that
// is already there. Properties with other names are ignored, and if two entries share an InstKey
// just the first receives the values.
void MultipleInstances::OnTableRow(const std::wstring& table, const std::vector<std::wstring>& values) {
    if (values.size() < 3)
        return;
    if (table == kInstancesTable) {
        InstanceInfo entry;
        entry.instKey = values[0];
        entry.instanceId = values[1];
        entry.order = ParseOrder(values[2]);
        instances.push_back(entry);
        return;
    }
    // The package's own entry has no InstKey: rows naming an empty one match
    // nothing.
    for (size_t i = 1; i < instances.size(); ++i) {
        InstanceInfo& entry = instances[i];
        if (entry.instKey != values[0])
            continue;
        if (values[1] == L"ProductCode")
            entry.productCode = values[2];
        else if (values[1] == L"OldProductCode")
            entry.oldProductCode = values[2];
        return;
    }
}

bool MultipleInstances::LoadInstances(MsiDbSupport* db, IBootstrapper* bootstrapper) {
    // A call without an extractor keeps the one from an earlier call.
    if (bootstrapper && bootstrapper->GetPayloadExtractor())
        extractor = bootstrapper->GetPayloadExtractor();
    if (!tablesRead_) {
        tablesRead_ = true;
        dynamicInstances = db->GetProperty(L"TW_DynInstances") == L"1";
        majorUpgrades = db->GetProperty(L"TW_MajorUpgrades") == L"1";
        upgradeCode = db->GetProperty(L"UpgradeCode");
        manufacturer = db->GetProperty(L"Manufacturer");
        packageInstanceId = db->GetProperty(L"InstanceId");
        // The package's own entry goes in before the table rows, which makes it entry 0. Its
        // instKey stays empty, and it is the entry that carries the package version.
        InstanceInfo own;
        own.instanceId = packageInstanceId;
        own.productCode = db->GetProperty(L"ProductCode");
        own.packageVersion.Parse(db->GetProperty(L"ProductVersion").c_str());
        own.oldProductCode = db->GetProperty(L"OldProductCode");
        instances.push_back(own);

        // Instances have to be read before their properties, because OnTableRow looks up the entry
        // a property row belongs to and drops the row when there is none.
        NamedTableVisitor rows(kInstancesTable, this);
        db->ReadTable(kInstancesTable, kInstanceColumns, nullptr, nullptr, &rows);
        NamedTableVisitor props(kPropsTable, this);
        db->ReadTable(kPropsTable, kPropsColumns, nullptr, nullptr, &props);

        // The command line is looked at on the first call, after the tables, since its options are
        // resolved against the loaded entries.
        const CommandLineOptions* options = bootstrapper ? bootstrapper->GetParsedOptions() : nullptr;
        if (options && ProcessCommandLineInstances(options))
            return true;
    } else if (handledByCommandLine) {
        // A re-opened session: the decision stands, nothing is made again.
        return true;
    }

    // A package with just its own entry and neither mode switched on skips detection, so
    // anyInstalled stays false and no property is set below.
    if (instances.size() > 1 || dynamicInstances || majorUpgrades) {
        if (DetectInstances())
            db->SetProperty(L"TW_EXIST_INSTANCES", L"1");
    }
    // With a fixed list, a new instance can be offered when something is installed and an entry is
    // still free: 2 of 3 installed passes, 0 of 3 or 3 of 3 does not. Dynamic instances have no
    // fixed list to run out of, so they skip this test.
    if (!dynamicInstances) {
        if (instances.empty() || !anyInstalled)
            return false;
        bool allInstalled = true;
        for (const InstanceInfo& entry : instances)
            allInstalled = allInstalled && entry.installed;
        if (allInstalled)
            return false;
    }
    if (olderInstancesOnly)
        return false;
    db->SetProperty(L"TW_EXIST_NEW_INSTANCES", L"1");
    return false;
}

bool MultipleInstances::DetectInstances() {
    // Here an installed product is recognised by its instance id and not by its product code, so
    // an entry is found even when it is installed under a code the package does not list.
    if (majorUpgrades) {
        ForEachRelatedProduct(queries_, upgradeCode, [this](const std::wstring& code) {
            const std::wstring id = GetInstalledInstanceId(code);
            if (InstanceInfo* entry = id.empty() ? nullptr : FindInstanceById(id)) {
                entry->installedProductCode = code;
                entry->installed = true;
            }
            return true;
        });
        if (extractor) {
            RcString folder;
            // The count leaves out entry 0, the package's own: 4 entries ask for 3 transforms.
            extractor->ExtractInstanceTransforms(static_cast<int>(instances.size()) - 1, folder);
            instanceFilesFolder = folder.Std();
        }
    } else if (dynamicInstances) {
        // Related products the list does not know yet become entries of their own. The probe has
        // no display name, so FindInstance compares product codes alone, and running the detection
        // again adds no duplicates.
        const std::wstring own = instances.empty() ? std::wstring() : instances[0].productCode;
        ForEachRelatedProduct(queries_, upgradeCode, [this, &own](const std::wstring& code) {
            InstanceInfo probe;
            probe.productCode = code;
            if (code != own && FindInstance(probe) < 0) {
                probe.installedProductCode = code;
                probe.installed = true;
                instances.push_back(probe);
            }
            return true;
        });
    } else if (!instances.empty()) {
        // The first related product that matches no entry is taken as the installed form of entry
        // 0, and the enumeration ends there. Products that do match an entry are left to
        // RefreshInstalledInstances, which finds them by product code.
        ForEachRelatedProduct(queries_, upgradeCode, [this](const std::wstring& code) {
            InstanceInfo probe;
            probe.productCode = code;
            if (FindInstance(probe) >= 0)
                return true;
            instances[0].installedProductCode = code;
            instances[0].installed = true;
            return false;
        });
    }
    // Must follow the marking above, because the refresh reads a marked entry through its
    // installedProductCode.
    const int older = RefreshInstalledInstances();
    if (!instances.empty() && !instances[0].installed && older > 0)
        olderInstancesOnly = true;
    return anyInstalled;
}

int MultipleInstances::RefreshInstalledInstances() {
    int older = 0;
    const VersionNumber packageVersion = instances.empty() ? VersionNumber() : instances[0].packageVersion;
    for (InstanceInfo& entry : instances) {
        // An entry not marked so far is tried under its own product code, so this loop also
        // discovers installed instances. A product whose name cannot be read is skipped and its
        // entry left as it was.
        const std::wstring code = entry.installed ? entry.installedProductCode : entry.productCode;
        std::wstring name;
        if (!GetProductInfoText(queries_, code, L"ProductName", name))
            continue;
        entry.displayName = name;
        entry.installedProductCode = code;
        GetProductInfoText(queries_, code, L"InstallLocation", entry.installLocation);
        std::wstring version;
        GetProductInfoText(queries_, code, L"VersionString", version);
        entry.installedVersion = VersionNumber();
        entry.installedVersion.Parse(version.c_str());
        entry.olderThanPackage = false;
        // The first differing part decides. Installed 2, 1, 0, 0 against package 2, 3, 0, 0: the
        // first parts are equal, then 1 is below 3, so the entry is older. Equal versions are not
        // older.
        for (int part = 0; part < 4; ++part) {
            if (entry.installedVersion.parts[part] == packageVersion.parts[part])
                continue;
            if (entry.installedVersion.parts[part] < packageVersion.parts[part]) {
                entry.olderThanPackage = true;
                ++older;
            }
            break;
        }
        if (IsLoggingOn()) {
            LogIfOn((L"Instance found installed:" + entry.displayName + L" # " + entry.installedVersion.ToString() +
                     L" # " + entry.installLocation).c_str());
        }
        entry.installed = true;
        anyInstalled = true;
    }
    return older;
}

int MultipleInstances::FindInstance(const InstanceInfo& info) const {
    for (size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].productCode == info.productCode ||
            (!info.displayName.empty() && instances[i].displayName == info.displayName))
            return static_cast<int>(i);
    }
    return -1;
}

InstanceInfo* MultipleInstances::FindInstanceById(const std::wstring& id) {
    for (InstanceInfo& entry : instances) {
        // An empty id would match the first entry without one, so DetectInstances checks for that
        // before calling.
        if (entry.instanceId == id)
            return &entry;
    }
    return nullptr;
}

std::wstring MultipleInstances::GetInstalledInstanceId(const std::wstring& productCode) const {
    const std::wstring key = L"\\Software\\" + manufacturer + L"\\" + upgradeCode + L"\\" + productCode;
    for (const wchar_t* root : {L"HKLM", L"HKCU"}) {
        const std::wstring path = root + key;
        // Both registry views of HKLM are tried before HKCU, and the first value that is not empty
        // wins.
        std::wstring value = queries_.readRegistryPathValue(path.c_str(), false);
        if (value.empty())
            value = queries_.readRegistryPathValue(path.c_str(), true);
        // The value is known to hold at least one character here, so dropping the first cannot
        // fail; a value of a single character gives an empty id.
        if (!value.empty())
            return value.substr(1);
    }
    for (const InstanceInfo& entry : instances) {
        if (!productCode.empty() && entry.oldProductCode == productCode)
            return entry.instanceId;
    }
    return std::wstring();
}

// A null entry stands for a new instance: it is the main one unless instances are dynamic and
// entry 0 is already installed. An entry with an id is compared with the package's InstanceId.
// Without an id the installer is asked for the product's InstanceType, and an unreadable one
// counts as not main.
bool MultipleInstances::IsMainInstance(const InstanceInfo* entry) const {
    if (!entry)
        return !dynamicInstances || instances.empty() || !instances[0].installed;
    if (!entry->instanceId.empty())
        return entry->instanceId == packageInstanceId;
    std::wstring type;
    return GetProductInfoText(queries_, entry->productCode, L"InstanceType", type) && type == L"0";
}

std::vector<InstanceInfo*> MultipleInstances::SortedInstances() {
    std::vector<InstanceInfo*> view;
    for (InstanceInfo& entry : instances)
        view.push_back(&entry);
    // Sorts pointers and leaves the deque alone, so entry 0 keeps its place; entries with equal
    // order stay in table order.
    std::stable_sort(view.begin(), view.end(),
                     [](const InstanceInfo* a, const InstanceInfo* b) { return CompareInstanceOrder(*a, *b) < 0; });
    return view;
}
