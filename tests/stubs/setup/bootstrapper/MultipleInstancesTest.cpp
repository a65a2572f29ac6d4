/*
 * Checks how the setup finds installed instances of a product and turns a command line or a dialog
 * choice into the property text for the installation. Each fixture test builds a real MSI package
 * in a scratch folder and opens it as a session, while installed products and registry values come
 * from fakes reached through one global pointer. The usual path is to open a package, fill the
 * fakes, call Load, optionally select an instance, and then compare the text from Properties.
 * Naming a new instance also needs a template payload, from which a transform is made; those tests
 * apply the transform to the template and read the result back. The last test covers writing a
 * single property into a package file.
 */
#include "stubs/setup/bootstrapper/CommandLineOptions.h"
#include "stubs/setup/bootstrapper/MultipleInstances.h"
#include "stubs/setup/bootstrapper/PayloadExtractor.h"
#include "stubs/setup/bootstrapper/PayloadFormat.h"
#include "stubs/setup/eventsystem/MsiDbSupportImpl.h"
#include "stubs/setup/eventsystem/MsiHandleSlot.h"
#include "tests/stubs/setup/bootstrapper/TestPayloadWriter.h"
#include "tests/support/NullBootstrapper.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace {

const wchar_t kOwnCode[] = L"{5B1C2E10-7A3D-4F21-9C55-0E1D2A3B4C51}";
// The fake enumeration answers for this upgrade code alone, so the test package must carry the
// same code for related products to be found.
const wchar_t kUpgradeCode[] = L"{0E4A0B2C-1D3E-4F50-8A61-7B8C9D0E1F22}";
const wchar_t kCodeA[] = L"{AAAAAAAA-0000-4000-8000-000000000001}";
const wchar_t kCodeB[] = L"{BBBBBBBB-0000-4000-8000-000000000002}";
const wchar_t kCodeC[] = L"{CCCCCCCC-0000-4000-8000-000000000003}";

// The installed products the queries see.
struct FakeProducts {
    std::vector<std::wstring> related;  // by kUpgradeCode
    // Product code, then property name, then value. A product missing here counts as unknown even
    // if it is listed in related.
    std::map<std::wstring, std::map<std::wstring, std::wstring>> info;
    // Keyed by the full path including the root, such as HKCU or HKLM, and ending in the product
    // code.
    std::map<std::wstring, std::wstring> registry;
    // Counts the call that ends an enumeration too, so 0 proves that no lookup was started.
    int enumCalls = 0;
};
// The query functions take no context argument, so they reach the current test's data through this
// pointer. SetUp sets it and TearDown clears it; the fakes must not be called outside that span.
FakeProducts* g_products = nullptr;

// Follows the contract of MsiEnumRelatedProductsW: the caller raises the index from 0 until
// ERROR_NO_MORE_ITEMS. The copy is unbounded, so the buffer must hold a 38-character code and its
// terminator.
UINT WINAPI FakeEnum(LPCWSTR upgradeCode, DWORD, DWORD index, LPWSTR code) {
    ++g_products->enumCalls;
    if (std::wstring(upgradeCode) != kUpgradeCode || index >= g_products->related.size())
        return ERROR_NO_MORE_ITEMS;
    wcscpy(code, g_products->related[index].c_str());
    return ERROR_SUCCESS;
}

// Follows the size contract of MsiGetProductInfoW: the size counts the terminator on input but
// leaves it out on output. Unknown products and unknown properties give different errors.
UINT WINAPI FakeInfo(LPCWSTR product, LPCWSTR property, LPWSTR value, LPDWORD size) {
    auto p = g_products->info.find(product);
    if (p == g_products->info.end())
        return ERROR_UNKNOWN_PRODUCT;
    auto v = p->second.find(property);
    if (v == p->second.end())
        return ERROR_UNKNOWN_PROPERTY;
    const DWORD length = static_cast<DWORD>(v->second.size());
    if (*size <= length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    wcscpy(value, v->second.c_str());
    *size = length;
    return ERROR_SUCCESS;
}

// A missing value and an empty one both come back as empty text, so callers cannot tell them
// apart. The flag is ignored.
std::wstring FakeRegistry(const wchar_t* path, bool) {
    auto found = g_products->registry.find(path);
    return found == g_products->registry.end() ? std::wstring() : found->second;
}

// Replaces the product's whole record, so a repeated call can change its version. It does not
// touch related; a test must list the code there itself if the enumeration is to return it. The
// install location follows from the name: "First Copy" gives C:\Apps\First Copy.
void Installed(FakeProducts& products, const std::wstring& code, const std::wstring& name,
               const std::wstring& version, const std::wstring& instanceType = L"1") {
    products.info[code] = {{L"ProductName", name},
                           {L"VersionString", version},
                           {L"InstallLocation", L"C:\\Apps\\" + name},
                           {L"InstanceType", instanceType}};
}

struct InstanceRow {
    const wchar_t* key;
    const wchar_t* id;
    int order;
};
// The instance field holds the row key, such as "K1", and not the instance id, such as "INST1".
struct PropRow {
    const wchar_t* instance;
    const wchar_t* name;
    const wchar_t* value;
};

std::wstring PropertyOf(const std::wstring& package, const wchar_t* name) {
    ScopedMsiHandle database;
    EXPECT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, HandleSlot(database)));
    ScopedMsiHandle view;
    ScopedMsiHandle key(MsiCreateRecord(1));
    // The name is bound to the query's parameter marker, so it needs no quoting.
    MsiRecordSetStringW(key.Get(), 1, name);
    EXPECT_EQ(ERROR_SUCCESS, MsiDatabaseOpenViewW(database.Get(), L"SELECT `Value` FROM `Property` WHERE `Property`=?",
                                                  HandleSlot(view)));
    EXPECT_EQ(ERROR_SUCCESS, MsiViewExecute(view.Get(), key.Get()));
    ScopedMsiHandle row;
    if (MsiViewFetch(view.Get(), HandleSlot(row)) != ERROR_SUCCESS)
        return L"<none>";
    // Values read here must fit in 255 characters plus the terminator.
    wchar_t value[256] = L"";
    DWORD size = 256;
    MsiRecordGetStringW(row.Get(), 1, value, &size);
    return value;
}

// The template copy with the transform applied: the Property value.
std::wstring TransformedProperty(const std::wstring& templatePath, const std::wstring& transform, const wchar_t* name,
                                 const std::wstring& scratch) {
    // FALSE lets the copy replace an earlier one, since tests apply several transforms to the same
    // scratch file name.
    EXPECT_TRUE(CopyFileW(templatePath.c_str(), scratch.c_str(), FALSE));
    // CopyFileW carries the attributes over, and a read-only copy could neither be opened for
    // changes nor be replaced next time.
    SetFileAttributesW(scratch.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        // The inner block closes the database before PropertyOf opens the same file again.
        ScopedMsiHandle database;
        EXPECT_EQ(ERROR_SUCCESS, MsiOpenDatabaseW(scratch.c_str(), MSIDBOPEN_TRANSACT, HandleSlot(database)));
        // With 0 no error condition is suppressed, so a transform that does not fit the template,
        // for example by adding a row that already exists, fails the test.
        EXPECT_EQ(ERROR_SUCCESS, MsiDatabaseApplyTransformW(database.Get(), transform.c_str(), 0));
        // In transacted mode the changes are lost when the handle closes unless they are
        // committed.
        EXPECT_EQ(ERROR_SUCCESS, MsiDatabaseCommit(database.Get()));
    }
    return PropertyOf(scratch, name);
}

class OptionsBootstrapper : public NullBootstrapper {
public:
    CommandLineOptions* GetParsedOptions() override { return &options; }
    PayloadExtractor* GetPayloadExtractor() override { return extractor; }
    CommandLineOptions options;
    // Stays null until OpenTemplatePayload has succeeded, so the other tests run without an
    // extractor.
    PayloadExtractor* extractor = nullptr;
};

class MultipleInstancesTest : public testing::Test {
protected:
    void SetUp() override {
        g_products = &products_;
        // Replaces the system queries, so products installed on the test machine cannot affect the
        // results.
        model_.SetQueries(InstalledProductQueries{FakeEnum, FakeInfo, FakeRegistry});
    }
    void TearDown() override {
        CloseSession();
        g_products = nullptr;
    }
    // The support object is built on the session and its database, so it is released before the
    // session handle. Zeroing the handle allows repeated calls: OpenPackage calls this first and
    // TearDown calls it again.
    void CloseSession() {
        db_.reset();
        if (session_)
            MsiCloseHandle(session_);
        session_ = 0;
    }

    // The package (ProductVersion 1.3.0.0, InstanceId "MAIN") with the
    // properties and instance tables given, opened in a session.
    void OpenPackage(const std::map<std::wstring, std::wstring>& properties, const std::vector<InstanceRow>& rows,
                     const std::vector<PropRow>& props = {}) {
        // The package is rebuilt under the same file name, so the session on the earlier one has
        // to end first.
        CloseSession();
        const std::wstring path = scratch_.File(L"instances.msi");
        {
            TestPackageBuilder package(path);
            ASSERT_TRUE(package.AddMinimalPackage(kOwnCode));
            // This version is the reference for olderThanPackage, and the InstanceId below becomes
            // the id of the model's own entry.
            ASSERT_TRUE(package.SetProperty(L"ProductVersion", L"1.3.0.0"));
            ASSERT_TRUE(package.SetProperty(L"InstanceId", L"MAIN"));
            for (const auto& p : properties)
                ASSERT_TRUE(package.SetProperty(p.first, p.second));
            // Order is an SQL keyword, hence the backticks around the names. In the second table,
            // CHAR(0) declares text without a length limit, and the two-column key allows several
            // properties per instance.
            ASSERT_TRUE(package.Execute(L"CREATE TABLE `MultipleInstances` (`InstKey` CHAR(72) NOT NULL, "
                                        L"`InstancesId` CHAR(72), `Order` SHORT PRIMARY KEY `InstKey`)"));
            ASSERT_TRUE(package.Execute(L"CREATE TABLE `MultipleInstancesProps` (`Instance` CHAR(72) NOT NULL, "
                                        L"`PropertyName` CHAR(72) NOT NULL, `PropertyValue` CHAR(0) "
                                        L"PRIMARY KEY `Instance`, `PropertyName`)"));
            for (const InstanceRow& r : rows)
                ASSERT_TRUE(package.Insert(L"MultipleInstances", {L"InstKey", L"InstancesId", L"Order"},
                                           {r.key, r.id, r.order}));
            for (const PropRow& r : props)
                ASSERT_TRUE(package.Insert(L"MultipleInstancesProps", {L"Instance", L"PropertyName", L"PropertyValue"},
                                           {r.instance, r.name, r.value}));
            // The block ends right after this, so the builder is gone before the session opens the
            // file.
            ASSERT_TRUE(package.Finish());
        }
        // Keeps Windows Installer from showing its own windows during an unattended run.
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS), MsiOpenPackageW(path.c_str(), &session_));
        db_ = std::make_unique<MsiDbSupportImpl>(session_, MsiGetActiveDatabase(session_));
    }

    // The static instances INST1 (order 2, code A) and INST2 (order 1, code B).
    void OpenStaticPackage(const std::map<std::wstring, std::wstring>& properties = {}) {
        // The order numbers run against the row order, so sorting has a visible effect. K9 has a
        // property but no instance row, which shows how each reader treats such a leftover.
        OpenPackage(properties, {{L"K1", L"INST1", 2}, {L"K2", L"INST2", 1}},
                    {{L"K1", L"ProductCode", kCodeA}, {L"K2", L"ProductCode", kCodeB}, {L"K9", L"ProductCode", kCodeC}});
    }

    // A payload holding the template (the minimal package named "Tw Test"),
    // extracted below the scratch folder.
    void OpenTemplatePayload() {
        templateSource_ = scratch_.File(L"template-source.msi");
        {
            TestPackageBuilder package(templateSource_);
            // The template carries the package's own product code, so a test can see whether a
            // transform replaced it.
            ASSERT_TRUE(package.AddMinimalPackage(kOwnCode));
            ASSERT_TRUE(package.SetProperty(L"ProductName", L"Tw Test"));
            ASSERT_TRUE(package.Finish());
        }
        // Binary mode matters: newline translation would damage the package bytes.
        std::ifstream in(templateSource_.c_str(), std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::wstring payload = scratch_.File(L"payload.exe");
        ASSERT_TRUE(WriteTestPayload(payload, 0,
                                     {{L"instname-template.msi", PayloadFormat::kGroupInstanceTemplates,
                                       PayloadFormat::kKindInstanceTemplate, bytes}}));
        ASSERT_EQ(0, extractor_.GetPackagePath(payload.c_str()));
        // The folder is given with its trailing separator and is set before Open.
        extractor_.SetExtractionFolder((scratch_.Path() + L"\\out\\").c_str());
        ASSERT_EQ(0, extractor_.Open());
        // Handed over last: a failed assertion above returns early and leaves the bootstrapper
        // without an extractor.
        bootstrapper_.extractor = &extractor_;
    }

    // The result is true when the command line already settles which instance to handle, and false
    // when the choice is still open. A package must be open, because db_ is passed on as it is.
    bool Load(const wchar_t* commandLine = L"") {
        bootstrapper_.options.ParseCommandLine(commandLine);
        return model_.LoadInstances(db_.get(), &bootstrapper_);
    }
    // Works the text out anew on every call. With a template payload this also writes the target
    // package and the transform, so a second call can change files and the product code.
    std::wstring Properties(bool* notice = nullptr) {
        std::wstring text;
        bool upgradeNotice = false;
        model_.GetCommandLineProperties(text, upgradeNotice);
        if (notice)
            *notice = upgradeNotice;
        return text;
    }

    // Declared first so that it is destroyed last, after the extractor and the database support
    // that may use files in it.
    ScratchFolder scratch_;
    FakeProducts products_;
    MultipleInstances model_;
    OptionsBootstrapper bootstrapper_;
    PayloadExtractor extractor_;
    std::wstring templateSource_;
    MSIHANDLE session_ = 0;
    std::unique_ptr<MsiDbSupportImpl> db_;
};

TEST_F(MultipleInstancesTest, OwnEntryOnlyDetectsNothing) {
    for (const wchar_t* flag : {L"true", L"0"}) {
        SCOPED_TRACE(testing::PrintToString(flag));
        products_.enumCalls = 0;
        ASSERT_NO_FATAL_FAILURE(OpenPackage({{L"TW_DynInstances", flag}}, {}));
        // A fresh model for each flag, so entries loaded in the first pass cannot carry over into
        // the second.
        MultipleInstances model;
        model.SetQueries(InstalledProductQueries{FakeEnum, FakeInfo, FakeRegistry});
        // Code A is offered as related on purpose: without static rows or dynamic instances it
        // must not even be asked for.
        products_.related = {kCodeA};
        EXPECT_FALSE(model.LoadInstances(db_.get(), &bootstrapper_));
        EXPECT_FALSE(model.dynamicInstances) << "only \"1\" sets it";
        EXPECT_EQ(0, products_.enumCalls);
        EXPECT_EQ(L"", db_->GetProperty(L"TW_EXIST_INSTANCES"));
        EXPECT_EQ(L"", db_->GetProperty(L"TW_EXIST_NEW_INSTANCES"));
    }
}

TEST_F(MultipleInstancesTest, StaticEntriesTakeTheirRowsAndInstalledStates) {
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    products_.related = {kCodeA};
    Installed(products_, kCodeA, L"First Copy", L"1.2.0.0");
    EXPECT_FALSE(Load());
    ASSERT_EQ(3u, model_.instances.size()) << "own entry, then one per row; K9 has no row";
    const InstanceInfo& own = model_.instances[0];
    EXPECT_EQ(L"MAIN", own.instanceId);
    EXPECT_EQ(kOwnCode, own.productCode);
    EXPECT_FALSE(own.installed);
    const InstanceInfo& first = model_.instances[1];
    EXPECT_EQ(L"INST1", first.instanceId);
    EXPECT_EQ(kCodeA, first.productCode);
    EXPECT_TRUE(first.installed);
    EXPECT_TRUE(first.olderThanPackage);
    EXPECT_EQ(L"First Copy", first.displayName);
    EXPECT_EQ(L"C:\\Apps\\First Copy", first.installLocation);
    EXPECT_FALSE(model_.instances[2].installed);
    EXPECT_EQ(L"1", db_->GetProperty(L"TW_EXIST_INSTANCES"));
    EXPECT_TRUE(model_.olderInstancesOnly);
    EXPECT_EQ(L"", db_->GetProperty(L"TW_EXIST_NEW_INSTANCES")) << "older instances only";

    // The sorted list holds pointers into instances, which keeps its own row order. The own entry
    // stays in front; the rest follow by order number, so INST2 comes before INST1.
    const std::vector<InstanceInfo*> sorted = model_.SortedInstances();
    EXPECT_EQ(&model_.instances[0], sorted[0]);
    EXPECT_EQ(&model_.instances[2], sorted[1]) << "order 1 before order 2";
}

// A re-opened session loads again: the entries and their addresses stay.
TEST_F(MultipleInstancesTest, SecondLoadKeepsEntriesAndDecision) {
    // The first command line leaves the choice open and the second decides it, so both outcomes
    // are checked for repetition.
    for (const wchar_t* commandLine : {L"", L"/newinst INST2"}) {
        SCOPED_TRACE(testing::PrintToString(commandLine));
        MultipleInstances model;
        model.SetQueries(InstalledProductQueries{FakeEnum, FakeInfo, FakeRegistry});
        ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
        bootstrapper_.options.ParseCommandLine(commandLine);
        const bool decided = model.LoadInstances(db_.get(), &bootstrapper_);
        // Choices such as listChoiceNew are pointers into this vector, so clearing and refilling
        // it on the second load would leave them dangling.
        const InstanceInfo* first = &model.instances[1];
        ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
        EXPECT_EQ(decided, model.LoadInstances(db_.get(), &bootstrapper_));
        EXPECT_EQ(3u, model.instances.size());
        EXPECT_EQ(first, &model.instances[1]);
    }
}

// This reader goes through the property table alone, so the value of K9 appears although no
// instance has that key. Each value gets a leading blank, and an empty table gives empty text.
TEST_F(MultipleInstancesTest, PropsTextForwardsEveryRowValue) {
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    EXPECT_EQ(std::wstring(L" ") + kCodeA + L" " + kCodeB + L" " + kCodeC, GetInstancePropsText(session_));
    ASSERT_NO_FATAL_FAILURE(OpenPackage({}, {}));
    EXPECT_EQ(L"", GetInstancePropsText(session_));
}

TEST_F(MultipleInstancesTest, OlderThanPackageComparesEveryPart) {
    const struct {
        const wchar_t* installed;
        bool older;
    } cases[] = {{L"1.2.0.0", true}, {L"1.3.0.0", false}, {L"1.3.0.1", false}, {L"1.2.9.9", true},
                 {L"0.9", true},     {L"2.0", false}};
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    EXPECT_FALSE(Load());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.installed));
        Installed(products_, kCodeA, L"First Copy", c.installed);
        // Updates the loaded entries in place without another load. Code A is not listed as
        // related here, so the version is found through the entry's own product code.
        model_.RefreshInstalledInstances();
        EXPECT_EQ(c.older, model_.instances[1].olderThanPackage);
    }
}

// Code C is related but matches no row, so it is taken as an installed release of the main
// product. The own entry then keeps its package code and records the found code separately in
// installedProductCode.
TEST_F(MultipleInstancesTest, RelatedProductOfNoEntryIsTheOwnEntryInstalled) {
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    products_.related = {kCodeA, kCodeC};
    Installed(products_, kCodeA, L"First Copy", L"1.3.0.0");
    Installed(products_, kCodeC, L"Old Main", L"1.3.0.0");
    EXPECT_FALSE(Load());
    EXPECT_TRUE(model_.instances[0].installed);
    EXPECT_EQ(kCodeC, model_.instances[0].installedProductCode);
    EXPECT_EQ(L"Old Main", model_.instances[0].displayName);
    EXPECT_EQ(L"1", db_->GetProperty(L"TW_EXIST_NEW_INSTANCES")) << "INST2 is still free";
}

// Three related products give three entries and not four, because the package's own code is
// already covered by the own entry. Each appended entry has equal product and installed codes, as
// it was made from an installed product.
TEST_F(MultipleInstancesTest, DynamicInstancesAppendEachRelatedProduct) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({{L"TW_DynInstances", L"1"}}, {}));
    products_.related = {kOwnCode, kCodeA, kCodeB};
    Installed(products_, kCodeA, L"Tw Test #1", L"1.3.0.0");
    Installed(products_, kCodeB, L"Tw Test #2", L"1.3.0.0");
    EXPECT_FALSE(Load());
    ASSERT_EQ(3u, model_.instances.size());
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(model_.instances[i].installed);
        EXPECT_EQ(model_.instances[i].productCode, model_.instances[i].installedProductCode);
    }
    EXPECT_EQ(L"1", db_->GetProperty(L"TW_EXIST_INSTANCES"));
    EXPECT_EQ(L"1", db_->GetProperty(L"TW_EXIST_NEW_INSTANCES"));
    // The own code is listed as related but has no product information, so it does not count as
    // installed.
    EXPECT_TRUE(model_.IsMainInstance(nullptr)) << "own product not installed";
}

// Covers three sources. Code A has a registry text whose first character is dropped, so "xINST7"
// gives INST7. Code B has no registry value and is found through the OldProductCode row of K1,
// giving INST1. Code C has empty registry text and no such row, so the id stays empty.
TEST_F(MultipleInstancesTest, InstalledInstanceIdComesFromTheRegistryThenOldProductCodes) {
    ASSERT_NO_FATAL_FAILURE(
        OpenPackage({{L"Manufacturer", L"Tw Tests"}}, {{L"K1", L"INST1", 1}}, {{L"K1", L"OldProductCode", kCodeB}}));
    EXPECT_FALSE(Load());
    const std::wstring key = std::wstring(L"\\Software\\Tw Tests\\") + kUpgradeCode + L"\\";
    products_.registry[L"HKCU" + key + kCodeA] = L"xINST7";
    products_.registry[L"HKLM" + key + kCodeC] = L"";
    const struct {
        const wchar_t* code;
        const wchar_t* id;
    } cases[] = {{kCodeA, L"INST7"}, {kCodeB, L"INST1"}, {kCodeC, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.id, model_.GetInstalledInstanceId(c.code)) << testing::PrintToString(c.code);
}

// Shared by both command line suites. The name becomes part of the test name, so it must be unique
// within its suite and consist of letters, digits or underscores.
struct CommandLineCase {
    const char* name;
    const wchar_t* commandLine;
    const wchar_t* expected;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes, pointers included.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class MultipleInstancesCommandLineTest : public MultipleInstancesTest,
                                         public testing::WithParamInterface<CommandLineCase> {};

// Code A: installed instance INST1 (not the main one); code C: an installed
// product of no entry whose instance type is "0" (the main one).
TEST_P(MultipleInstancesCommandLineTest, DecidesTheText) {
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    products_.related = {kCodeA};
    Installed(products_, kCodeA, L"First Copy", L"1.3.0.0");
    // Code C is not added to related, so /selinst and /upgrdinst must recognize it from its
    // product information alone.
    Installed(products_, kCodeC, L"Main", L"1.3.0.0", L"0");
    EXPECT_TRUE(Load(GetParam().commandLine));
    EXPECT_TRUE(model_.handledByCommandLine);
    EXPECT_EQ(GetParam().expected, Properties());
}

// A colon before a transform name refers to a transform stored inside the package. Selecting the
// main instance needs no text, as the package already addresses it, while another instance is
// addressed by its product code. Upgrading follows the same split: INST1 is reinstalled under its
// code, the main one is replaced through a major upgrade. Pieces bring their own surrounding
// blanks, which explains the double blank before REINSTALL.
INSTANTIATE_TEST_SUITE_P(
    Options, MultipleInstancesCommandLineTest,
    testing::Values(
        CommandLineCase{"NewStatic", L"/newinst INST2", L" TRANSFORMS=:INST2.mst MSINEWINSTANCE=1 "},
        CommandLineCase{"SelectOther", L"/selinst {AAAAAAAA-0000-4000-8000-000000000001}",
                        L" {AAAAAAAA-0000-4000-8000-000000000001} "},
        CommandLineCase{"SelectMain", L"/selinst {CCCCCCCC-0000-4000-8000-000000000003}", L""},
        CommandLineCase{"UpgradeOther", L"/upgrdinst {AAAAAAAA-0000-4000-8000-000000000001}",
                        L" {AAAAAAAA-0000-4000-8000-000000000001}  REINSTALL=ALL REINSTALLMODE=vomus "},
        CommandLineCase{"UpgradeMain", L"/upgrdinst {CCCCCCCC-0000-4000-8000-000000000003}",
                        L" TW_INST_PRODCODES={CCCCCCCC-0000-4000-8000-000000000003} "
                        L"TW_INTANCE_LOCATION=\"C:\\Apps\\Main\" TW_INST_MAJORUPGRADE=1 "}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

class MultipleInstancesMajorUpgradeTest : public MultipleInstancesTest,
                                          public testing::WithParamInterface<CommandLineCase> {};

// Instance files in C:\f\; code A is installed as INST1 (registry id
// "xINST1"); no template in the payload, so the custom transform is an
// empty item.
TEST_P(MultipleInstancesMajorUpgradeTest, DecidesTheText) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({{L"TW_MajorUpgrades", L"1"}}, {{L"K1", L"INST1", 1}, {L"K2", L"INST2", 2}},
                                        {{L"K1", L"ProductCode", kCodeA}, {L"K2", L"ProductCode", kCodeB}}));
    products_.related = {kCodeA};
    products_.registry[std::wstring(L"HKLM\\Software\\Tw Tests\\") + kUpgradeCode + L"\\" + kCodeA] = L"xINST1";
    Installed(products_, kCodeA, L"First Copy", L"1.3.0.0");
    // Instance files are found by appending the id directly, as in C:\f\INST2.msi, so the folder
    // needs its trailing separator.
    model_.instanceFilesFolder = L"C:\\f\\";
    EXPECT_TRUE(Load(GetParam().commandLine));
    EXPECT_TRUE(model_.instances[1].installed);
    EXPECT_EQ(GetParam().expected, Properties());
}

// Here new and upgraded instances start from their own package file plus a shared content
// transform. New has no name and so lists no custom transform; Upgrade does list one, and its
// empty path shows as the ';' before the closing quote. Selecting an installed instance gives the
// same text as without major upgrades.
INSTANTIATE_TEST_SUITE_P(
    Options, MultipleInstancesMajorUpgradeTest,
    testing::Values(
        CommandLineCase{"New", L"/newinst INST2",
                        L" \"C:\\f\\INST2.msi\" TRANSFORMS=\"C:\\f\\majorupgrade-content.mst;C:\\f\\INST2.mst\" "
                        L"TW_INST_MAJORUPGRADE=1 TW_NEWINST=1 "},
        CommandLineCase{"Select", L"/selinst {AAAAAAAA-0000-4000-8000-000000000001}",
                        L" {AAAAAAAA-0000-4000-8000-000000000001} "},
        CommandLineCase{"Upgrade", L"/upgrdinst {AAAAAAAA-0000-4000-8000-000000000001}",
                        L" \"C:\\f\\INST1.msi\" TRANSFORMS=\"C:\\f\\majorupgrade-content.mst;C:\\f\\INST1.mst;\" "
                        L"TW_INST_PRODCODES={AAAAAAAA-0000-4000-8000-000000000001} "
                        L"TW_INTANCE_LOCATION=\"C:\\Apps\\First Copy\" TW_INST_MAJORUPGRADE=1 "}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Code C is neither installed nor in the table, so the option decides nothing and the choice stays
// open.
TEST_F(MultipleInstancesTest, UpgradeOfAnUnknownMajorUpgradeInstanceLoadsAsWithoutOptions) {
    ASSERT_NO_FATAL_FAILURE(OpenPackage({{L"TW_MajorUpgrades", L"1"}}, {{L"K1", L"INST1", 1}}));
    EXPECT_FALSE(Load(L"/upgrdinst {CCCCCCCC-0000-4000-8000-000000000003}"));
    EXPECT_EQ(L"", Properties());
}

TEST_F(MultipleInstancesTest, MaintainedInstanceTexts) {
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    products_.related = {kCodeA, kCodeB};
    Installed(products_, kCodeA, L"First Copy", L"1.2.0.0");
    Installed(products_, kCodeB, L"Second Copy", L"1.3.0.0");
    EXPECT_FALSE(Load());
    bool notice = false;
    // Mode 1 works on listChoiceInstalled and mode 0, used further below, on listChoiceNew. With
    // no list choice made, the text stays empty.
    model_.SelectInstance(1, L"");
    EXPECT_EQ(L"", Properties(&notice)) << "nothing chosen";
    EXPECT_FALSE(notice);
    model_.listChoiceInstalled = &model_.instances[1];
    model_.SelectInstance(1, L"");
    EXPECT_EQ(std::wstring(L" ") + kCodeA + L"  REINSTALL=ALL REINSTALLMODE=vomus ", Properties(&notice));
    EXPECT_TRUE(notice) << "older than the package";
    // INST2 has the package's version, so its code alone is enough: no reinstall and no upgrade
    // notice.
    model_.listChoiceInstalled = &model_.instances[2];
    model_.SelectInstance(1, L"");
    EXPECT_EQ(std::wstring(L" ") + kCodeB + L" ", Properties(&notice));
    EXPECT_FALSE(notice);
}

TEST_F(MultipleInstancesTest, NamedNewInstanceGetsItsTransform) {
    ASSERT_NO_FATAL_FAILURE(OpenTemplatePayload());
    ASSERT_NO_FATAL_FAILURE(OpenStaticPackage());
    EXPECT_TRUE(Load(L"/newinst INST1 /instname \" Second Copy\""));
    // The blank inside the quotes must survive, since a name from the command line is used exactly
    // as given. The dialog path below trims instead.
    const std::wstring folder = scratch_.Path() + L"\\out\\" + kUpgradeCode + L"\\";
    EXPECT_EQ(L" TRANSFORMS=\":INST1.mst;" + folder + L"instname-custom.mst\" MSINEWINSTANCE=1 ", Properties());
    EXPECT_EQ(folder + L"instname-target.msi", model_.targetPackagePath);
    EXPECT_EQ(L" Second Copy", PropertyOf(model_.targetPackagePath, L"ProductName")) << "command line: unchanged";
    EXPECT_EQ(L" Second Copy", PropertyOf(model_.targetPackagePath, L"TW_PRODUCTNAME_ARP"));
    // Applies the transform to the untouched template, because that is the base it was made from,
    // and expects the name in both properties.
    for (const wchar_t* name : {L"ProductName", L"TW_PRODUCTNAME_ARP"}) {
        EXPECT_EQ(L" Second Copy", TransformedProperty(templateSource_, model_.customTransformPath, name,
                                                       scratch_.File(L"applied.msi")));
    }

    // Drops the command line's decision so that the dialog choice that follows can take effect.
    model_.handledByCommandLine = false;
    model_.listChoiceNew = &model_.instances[2];
    model_.SelectInstance(0, L"  Third  ");
    EXPECT_EQ(L"Third", model_.instanceName) << "dialog: trimmed";
    // The working folder and file names are the same as before, so the files of the first name are
    // replaced.
    EXPECT_EQ(L" TRANSFORMS=\":INST2.mst;" + folder + L"instname-custom.mst\" MSINEWINSTANCE=1 ", Properties());
    EXPECT_EQ(L"Third", PropertyOf(model_.targetPackagePath, L"ProductName"));
}

TEST_F(MultipleInstancesTest, UnnamedDynamicInstanceTakesTheNextFreeNumber) {
    // The template's product name "Tw Test" is the base of the generated name. "Tw Test" and "Tw
    // Test #1" are taken by installed products, so the next free one is "Tw Test #2".
    ASSERT_NO_FATAL_FAILURE(OpenTemplatePayload());
    ASSERT_NO_FATAL_FAILURE(OpenPackage({{L"TW_DynInstances", L"1"}}, {}));
    products_.related = {kOwnCode, kCodeA};
    Installed(products_, kOwnCode, L"Tw Test", L"1.3.0.0");
    Installed(products_, kCodeA, L"Tw Test #1", L"1.3.0.0");
    EXPECT_FALSE(Load());
    model_.SelectInstance(0, L"");
    const std::wstring text = Properties();
    EXPECT_EQ(L"Tw Test #2", model_.instanceName);
    const std::wstring transform = model_.customTransformPath;
    EXPECT_EQ(L" TRANSFORMS=\"" + transform + L"\" TW_INST_MAJORUPGRADE=1 MSINEWINSTANCE=1 ", text);
    const std::wstring applied = scratch_.File(L"applied.msi");
    EXPECT_EQ(L"Tw Test #2", TransformedProperty(templateSource_, transform, L"ProductName", applied));
    // The instance id is the part added to the base name, with its leading blank.
    EXPECT_EQ(L" #2", PropertyOf(applied, L"InstanceId"));
    const std::wstring productCode = PropertyOf(applied, L"ProductCode");
    // Side-by-side products need different product codes, so the transform must replace the one
    // the template came with.
    EXPECT_NE(kOwnCode, productCode);
    EXPECT_NE(std::wstring::npos, transform.find(L"\\" + productCode + L"\\")) << "working folder named after it";

    // With the name cleared, the next call names the instance again and creates another product
    // code, so the saved code must no longer match.
    model_.instanceName.clear();
    Properties();
    EXPECT_NE(productCode, PropertyOf(model_.targetPackagePath, L"ProductCode")) << "each a new product code";
}

}  // namespace

namespace {

TEST(SetMsiFilePropertyTest, UpdatesOrInsertsWithTheValueBound) {
    ScratchFolder scratch;
    const std::wstring path = scratch.File(L"p.msi");
    {
        TestPackageBuilder package(path);
        ASSERT_TRUE(package.AddMinimalPackage(kOwnCode));
        ASSERT_TRUE(package.Finish());
    }
    // The minimal package has a ProductName row to update but none for the second name, which must
    // be inserted. The quotes and apostrophes would break a statement that had the value pasted
    // into its text.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {{L"ProductName", L"It's \"quoted\""}, {L"TW_PRODUCTNAME_ARP", L"New ' row"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(SetMsiFileProperty(path, c.name, c.value)) << testing::PrintToString(c.name);
        EXPECT_EQ(c.value, PropertyOf(path, c.name));
    }
    // A missing file is reported as a failure instead of being created.
    EXPECT_FALSE(SetMsiFileProperty(scratch.File(L"missing.msi"), L"ProductName", L"x"));
}

}  // namespace
