/*
 * Builds the MSI packages and setup executables that the dialog tests run, and reads back or
 * removes what those runs install. Each package builder starts with BeginPackage, which creates
 * the step table, and then adds steps, dialogs and controls before Finish. Instance and language
 * packages are built several times with small differences, so that TransformWriter can turn a
 * difference into a transform that the last build embeds. WritePayload then joins a package with
 * setup.exe through a script on the host. The installed packages leave values under one registry
 * key, which ReadTestValue reads back. Failed steps are reported as test expectations and do not
 * stop the build.
 */
#include "tests/e2e/InstanceDialogsRunPackage.h"

#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/e2e/HostPackageBuild.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <utility>
#include <vector>

namespace instancedialogs {

// Shared by all the packages here, so their value names must stay distinct: the instances use
// their product code, the others Lang, BootLang and Basic.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\InstanceDialogsE2E";
// The template and the two instances have different product codes, so Windows Installer treats
// them as separate products that can be installed side by side. They share kUpgradeCode.
const wchar_t kMainCode[] = L"{9E2B4C30-6A1D-4B7E-8C2F-3D4E5F60A710}";
const wchar_t kI1Code[] = L"{9E2B4C31-6A1D-4B7E-8C2F-3D4E5F60A711}";
const wchar_t kI2Code[] = L"{9E2B4C32-6A1D-4B7E-8C2F-3D4E5F60A712}";
const wchar_t kUpgradeCode[] = L"{9E2B4C3F-6A1D-4B7E-8C2F-3D4E5F60A71F}";
const wchar_t kLanguageCode[] = L"{9E2B4C40-6A1D-4B7E-8C2F-3D4E5F60A720}";
const wchar_t kBasicCode[] = L"{9E2B4C50-6A1D-4B7E-8C2F-3D4E5F60A730}";

namespace {

// Action is the primary key, so a package can list an action once at most.
const wchar_t kSequenceTable[] =
    L"CREATE TABLE `BootstrapperUISequence` (`Action` CHAR(72) NOT NULL, `Condition` CHAR(255), "
    L"`Sequence` SHORT PRIMARY KEY `Action`)";
const wchar_t kRadioTable[] =
    L"CREATE TABLE `RadioButton` (`Property` CHAR(72) NOT NULL, `Order` SHORT NOT NULL, `Value` CHAR(64) NOT NULL, "
    L"`X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, "
    L"`Text` CHAR(64) LOCALIZABLE, `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Property`, `Order`)";
const wchar_t kControlExTable[] =
    L"CREATE TABLE `TW_ControlEx` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, "
    L"`Type` CHAR(72) NOT NULL, `Parent` CHAR(50), `Attributes` LONG, `Data` LONGCHAR PRIMARY KEY `Dialog_`, "
    L"`Control`)";

// Needs the table that BeginPackage creates. The sequence numbers used here go up in tens, which
// leaves room to insert a step between two others.
void AddStep(TestPackageBuilder& b, const wchar_t* action, int sequence, const wchar_t* condition = nullptr) {
    EXPECT_TRUE(b.Insert(L"BootstrapperUISequence", {L"Action", L"Condition", L"Sequence"},
                         {action, condition, sequence}));
}

// The caller must have created the RadioButton table first, and order counts from 1 within a
// property.
void AddRadio(TestPackageBuilder& b, const wchar_t* property, int order, const wchar_t* value, const wchar_t* text) {
    // Buttons stand 18 units apart: order 1 gives Y = 5, order 2 gives Y = 5 + 18 = 23, ending at
    // 23 + 15 = 38. That fits the group heights of 40 and 44 used below; a third button would end
    // at 56 and need a taller group.
    EXPECT_TRUE(b.Insert(L"RadioButton", {L"Property", L"Order", L"Value", L"X", L"Y", L"Width", L"Height", L"Text"},
                         {property, order, value, 5, 5 + (order - 1) * 18, 180, 15, text}));
}

void AddControl(TestPackageBuilder& b, const std::wstring& dialog, const std::wstring& control,
                const std::wstring& type, int x, int y, int width, int height, const std::wstring& property,
                const std::wstring& text, const std::wstring& next) {
    TestControlRow row;
    row.dialog = dialog;
    row.control = control;
    row.type = type;
    row.x = x;
    row.y = y;
    row.width = width;
    row.height = height;
    row.property = property;
    row.text = text;
    // The next control in the tab order. In the instance and language dialogs these links form a
    // closed ring, with the last control naming Title again, so a new control has to be linked in
    // between two existing ones.
    row.next = next;
    EXPECT_TRUE(b.AddControl(row));
}

void AddDialog(TestPackageBuilder& b, const std::wstring& name, int attributes, const std::wstring& first,
               const std::wstring& defaultControl) {
    TestDialogRow row;
    row.dialog = name;
    row.width = 370;
    row.height = 200;
    row.attributes = attributes;
    row.title = L"[ProductName] Setup";
    row.controlFirst = first;
    row.controlDefault = defaultControl;
    // Default and cancel are the same control, so Enter and Esc have the same effect. An empty
    // name leaves the dialog without either.
    row.controlCancel = defaultControl;
    EXPECT_TRUE(b.AddDialog(row));
}

// An external-UI package with the dialog font and the steps' table.
void BeginPackage(TestPackageBuilder& b, const std::wstring& productCode, const std::wstring& productName) {
    EXPECT_TRUE(b.AddMinimalPackage(productCode));
    EXPECT_TRUE(b.SetProperty(L"TW_LSTMSI", L"1"));
    EXPECT_TRUE(b.SetProperty(L"ProductName", productName));
    // Names the text style added on the next line; the two names must agree.
    EXPECT_TRUE(b.SetProperty(L"DefaultUIFont", L"DlgFont"));
    EXPECT_TRUE(b.AddTextStyle(L"DlgFont", L"Tahoma", 8));
    EXPECT_TRUE(b.Execute(kSequenceTable));
}

// One instance package: the template (kMainCode) or I2's (kI2Code); the
// real one embeds I2's transform.
void BuildInstanceVariant(const std::wstring& path, const std::wstring& productCode,
                          const std::vector<std::pair<std::wstring, std::wstring>>& transforms) {
    // The template, both variants and the final package all pass through these same calls. Apart
    // from the embedded transforms they differ just by what follows from the product code, which
    // keeps the transforms small and applicable to the final package.
    TestPackageBuilder b(path);
    BeginPackage(b, productCode, L"Tw Instance Dialogs");
    EXPECT_TRUE(b.SetProperty(L"UpgradeCode", kUpgradeCode));
    // Matches the value of the first radio button, so the dialog opens with Maintain chosen.
    EXPECT_TRUE(b.SetProperty(L"INST_RADIOBUTTONGROUP_PROP", L"Maintain"));
    // The value name is formatted at install time, so each instance writes its own value under the
    // shared key and a test can tell by product code which ones were installed.
    EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"[ProductCode]", L"[ProductName]"));
    EXPECT_TRUE(b.Execute(L"CREATE TABLE `MultipleInstances` (`InstKey` CHAR(72) NOT NULL, "
                          L"`InstancesId` CHAR(72), `Order` SHORT PRIMARY KEY `InstKey`)"));
    EXPECT_TRUE(b.Execute(L"CREATE TABLE `MultipleInstancesProps` (`Instance` CHAR(72) NOT NULL, "
                          L"`PropertyName` CHAR(72) NOT NULL, `PropertyValue` CHAR(255) "
                          L"PRIMARY KEY `Instance`, `PropertyName`)"));
    // Order runs against the key order: K2 has 1 and K1 has 2, so a list sorted by Order shows I2
    // first while one sorted by key shows I1 first.
    EXPECT_TRUE(b.Insert(L"MultipleInstances", {L"InstKey", L"InstancesId", L"Order"}, {L"K1", L"I1", 2}));
    EXPECT_TRUE(b.Insert(L"MultipleInstances", {L"InstKey", L"InstancesId", L"Order"}, {L"K2", L"I2", 1}));
    // Instance holds the InstKey (K1), not the InstancesId (I1). The product code must equal the
    // one in the transform of the same instance.
    EXPECT_TRUE(b.Insert(L"MultipleInstancesProps", {L"Instance", L"PropertyName", L"PropertyValue"},
                         {L"K1", L"ProductCode", kI1Code}));
    EXPECT_TRUE(b.Insert(L"MultipleInstancesProps", {L"Instance", L"PropertyName", L"PropertyValue"},
                         {L"K2", L"ProductCode", kI2Code}));
    AddStep(b, L"ProcessInstances", 10);
    // The dialog and the finishing step share one condition, so they run or are skipped together;
    // ProcessInstances runs either way.
    AddStep(b, L"InstDlg", 20, L"TW_EXIST_NEW_INSTANCES");
    AddStep(b, L"FinishProcessInstances", 30, L"TW_EXIST_NEW_INSTANCES");

    const std::wstring d = L"InstDlg";
    AddDialog(b, d, 3, L"List", L"Next");
    AddControl(b, d, L"Title", L"Text", 20, 6, 330, 14, L"", L"Instance choice", L"List");
    AddControl(b, d, L"List", L"InstancesList", 20, 22, 330, 64, L"", L"{50}{100}{200}Name,Version,Location",
               L"Sel");
    // Puts the property's value on screen, where a test can read the current selection from the
    // control's text.
    AddControl(b, d, L"Sel", L"Text", 20, 90, 200, 14, L"TW_INSTANCE_SELECTED", L"selected [TW_INSTANCE_SELECTED]",
               L"Radio");
    AddControl(b, d, L"Radio", L"RadioButtonGroup", 20, 106, 200, 40, L"INST_RADIOBUTTONGROUP_PROP", L"", L"NameLabel");
    AddControl(b, d, L"NameLabel", L"Text", 230, 108, 120, 14, L"", L"Instance name:", L"Name");
    // In Windows Installer's syntax for Edit controls, the number in braces limits the input, here
    // to 40 characters.
    AddControl(b, d, L"Name", L"Edit", 230, 124, 120, 18, L"INSTNAME_EDIT_PROP", L"{40}", L"Next");
    AddControl(b, d, L"Next", L"PushButton", 294, 172, 56, 17, L"", L"&Next", L"Title");
    // Next is also the default and cancel control, so Enter and Esc leave the dialog by this same
    // event.
    EXPECT_TRUE(b.AddControlEvent(d, L"Next", L"EndDialog", L"Return"));
    EXPECT_TRUE(b.Execute(kControlExTable));
    // InstancesList is not a control type of Windows Installer itself. This row extends the
    // Control row with the same dialog and control name, so a rename must be made in both.
    EXPECT_TRUE(b.Insert(L"TW_ControlEx", {L"Dialog_", L"Control", L"Type", L"Parent", L"Attributes", L"Data"},
                         {d, L"List", L"InstancesList", TestValue::MakeNull(), 0x4000, L""}));
    EXPECT_TRUE(b.Execute(kRadioTable));
    AddRadio(b, L"INST_RADIOBUTTONGROUP_PROP", 1, L"Maintain", L"&Maintain an instance");
    AddRadio(b, L"INST_RADIOBUTTONGROUP_PROP", 2, L"NewInst", L"A ne&w instance");
    for (const auto& transform : transforms) {
        EXPECT_TRUE(b.AddEmbeddedTransform(transform.first, transform.second));
    }
    EXPECT_TRUE(b.Finish());
}

// Both languages keep the same product code, so the transform changes the language of one product
// instead of making a second one. An empty transform path builds the package without an embedded
// transform.
void BuildLanguageVariant(const std::wstring& path, const wchar_t* language, const std::wstring& transform) {
    TestPackageBuilder b(path);
    BeginPackage(b, kLanguageCode, L"Tw Language Dialog");
    EXPECT_TRUE(b.SetProperty(L"UpgradeCode", L"{9E2B4C4F-6A1D-4B7E-8C2F-3D4E5F60A72F}"));
    EXPECT_TRUE(b.SetProperty(L"ProductLanguage", language));
    EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERLANGS", L"1033;1031"));
    EXPECT_TRUE(b.SetProperty(L"TW_BOOTSTRAPPERORIGINALLANG", L"1033"));
    // Lang records the language the package was installed with and BootLang the choice made in the
    // dialog, so a test can check the two separately.
    EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Lang", L"[ProductLanguage]"));
    EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"BootLang", L"[TW_BOOTSTRAPPERLANG]"));
    AddStep(b, L"PrepareSelectLang", 10);
    AddStep(b, L"LangDlg", 20);
    AddStep(b, L"SelectLang", 30);
    const std::wstring d = L"LangDlg";
    AddDialog(b, d, 3, L"Radio", L"Next");
    AddControl(b, d, L"Title", L"Text", 20, 6, 330, 14, L"", L"Language choice", L"Radio");
    AddControl(b, d, L"Radio", L"RadioButtonGroup", 20, 26, 200, 44, L"TW_BOOTSTRAPPERLANG", L"", L"Next");
    AddControl(b, d, L"Next", L"PushButton", 294, 172, 56, 17, L"", L"&Next", L"Title");
    EXPECT_TRUE(b.AddControlEvent(d, L"Next", L"EndDialog", L"Return"));
    EXPECT_TRUE(b.Execute(kRadioTable));
    // The button values are the two entries of TW_BOOTSTRAPPERLANGS; a further language needs an
    // entry there and a button here.
    AddRadio(b, L"TW_BOOTSTRAPPERLANG", 1, L"1033", L"&English");
    AddRadio(b, L"TW_BOOTSTRAPPERLANG", 2, L"1031", L"&Deutsch");
    if (!transform.empty()) {
        // The transform is stored under the bare language number, whereas the instance transforms
        // keep the .mst ending in their names.
        EXPECT_TRUE(b.AddEmbeddedTransform(L"1031", transform));
    }
    EXPECT_TRUE(b.Finish());
}

}  // namespace

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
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

void RemoveProduct(const std::wstring& productCode) {
    // Nothing to do when the product is neither installed nor advertised, so this can be called
    // before and after a test alike.
    if (MsiQueryProductStateW(productCode.c_str()) == INSTALLSTATE_UNKNOWN)
        return;
    // Keeps the removal from showing windows. The level applies to the whole process and stays set
    // for later installer calls.
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(productCode.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

std::wstring InstanceDialogsFolder::BuildInstancePackage() {
    const std::wstring templatePath = File(L"instdlg-template.msi");
    BuildInstanceVariant(templatePath, kMainCode, {});
    std::vector<std::pair<std::wstring, std::wstring>> transforms;
    // For I1 this builds instdlg-I1.msi and writes its difference from the template to I1.mst. The
    // file name without its ending equals the InstancesId in the MultipleInstances table.
    for (const auto& instance : {std::make_pair(L"I1", kI1Code), std::make_pair(L"I2", kI2Code)}) {
        const std::wstring id = instance.first;
        const std::wstring variant = File(L"instdlg-" + id + L".msi");
        BuildInstanceVariant(variant, instance.second, {});
        transforms.emplace_back(id + L".mst", File(id + L".mst"));
        EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                  TransformWriter::Write(templatePath, variant, transforms.back().second, 0, 0));
    }
    // Same product code as the template, because the transforms were made against that package.
    BuildInstanceVariant(File(L"instdlg.msi"), kMainCode, transforms);
    return File(L"instdlg.msi");
}

std::wstring InstanceDialogsFolder::BuildLanguagePackage() {
    const std::wstring german = File(L"langdlg-1031.msi");
    const std::wstring transform = File(L"1031.mst");
    BuildLanguageVariant(german, L"1031", L"");
    // Built first without a transform, since it is the base that the German package is compared
    // with. The build after the comparison replaces this file and embeds the result.
    BuildLanguageVariant(File(L"langdlg.msi"), L"1033", L"");
    EXPECT_EQ(static_cast<UINT>(ERROR_SUCCESS), TransformWriter::Write(File(L"langdlg.msi"), german, transform, 0, 0));
    BuildLanguageVariant(File(L"langdlg.msi"), L"1033", transform);
    return File(L"langdlg.msi");
}

std::wstring InstanceDialogsFolder::BuildBasicPackage() {
    TestPackageBuilder b(File(L"basicdlg.msi"));
    BeginPackage(b, kBasicCode, L"Tw Basic Dialogs");
    EXPECT_TRUE(b.SetProperty(L"UpgradeCode", L"{9E2B4C5F-6A1D-4B7E-8C2F-3D4E5F60A73F}"));
    EXPECT_TRUE(b.AddRegistryValue(kRegistryKey, L"Basic", L"1"));
    AddStep(b, L"Modeless", 10);
    AddStep(b, L"Modal", 20);
    // BasicUIDlg gets no step, so the sequence does not show it. Attribute 1 is visible and
    // modeless, 3 adds modal. The dialogs hold a single text and no button, so no control can
    // close them.
    const struct {
        const wchar_t* dialog;
        int attributes;
        const wchar_t* text;
    } dialogs[] = {
        {L"Modeless", 1, L"Modeless text"}, {L"Modal", 3, L"Modal text"}, {L"BasicUIDlg", 1, L"Basic UI text"}};
    for (const auto& d : dialogs) {
        AddDialog(b, d.dialog, d.attributes, L"Title", L"");
        AddControl(b, d.dialog, L"Title", L"Text", 20, 20, 330, 14, L"", d.text, L"");
    }
    EXPECT_TRUE(b.Finish());
    return File(L"basicdlg.msi");
}

// The name goes unquoted into the shell script and is widened character by character, so it must
// be a plain ASCII word. The payload id goes unescaped into JSON and must not contain quotes or
// backslashes.
std::wstring InstanceDialogsFolder::WritePayload(const std::string& name, const std::wstring& payloadId,
                                                 const std::string& package, const std::string& extraEntries) {
    const std::string unixFolder = hostbuild::UnixPath(folder_.Path());
    const std::string unixSource = hostbuild::UnixPath(SourceDir());
    const std::string unixSetup = hostbuild::UnixPath(setup_);
    EXPECT_FALSE(unixFolder.empty() || unixSource.empty() || unixSetup.empty()) << "no host paths";
    const std::string id = hostbuild::Utf8(payloadId);
    // Escaped twice, for C++ and for JSON: the written file holds \r\n, which JSON reads as a line
    // break. For the id A the folder line ends up as [TempFolder]tw-run-A followed by one
    // backslash.
    const std::string settings = "[GeneralOptions]\\r\\nDefaultProdCode={12345678-1234-1234-1234-123456789ABC}\\r\\n"
                                 "ExtractionFolder=[TempFolder]tw-run-" + id + "\\\\\\r\\n";
    // extraEntries is appended right after the last entry, so it must be empty or begin with a
    // comma.
    const std::string description =
        "{\"id\": \"" + id + "\", \"flags\": 514, \"entries\": [" +
        "{\"name\": \"settings.ini\", \"group\": 0, \"kind\": 3, \"text16\": \"" + settings + "\"}," +
        "{\"name\": \"product.msi\", \"group\": 1, \"kind\": 0, \"file\": \"" + package + "\"}" + extraEntries +
        "]}";
    // The exit code is written to a partial file and then renamed, so whoever waits for
    // payload.status never sees it half written. The paths stand in single quotes and must not
    // contain one.
    const std::string script = "cd '" + unixFolder + "' && rm -f payload.status && python3 '" + unixSource +
                               "/tools/payload/write_payload.py' --desc " + name + ".json --exe '" + unixSetup +
                               "' --out setup-" + name + ".exe > payload.log 2>&1\n"
                               "echo $? > payload.status.partial && mv payload.status.partial payload.status\n";
    const std::wstring status = File(L"payload.status");
    // A status left by an earlier payload in the same folder must not be taken for the result of
    // this run.
    DeleteFileW(status.c_str());
    const std::wstring wideName(name.begin(), name.end());
    EXPECT_TRUE(hostbuild::WriteBytes(File(wideName + L".json"), description));
    EXPECT_TRUE(hostbuild::WriteBytes(File(L"payload.sh"), script));
    EXPECT_TRUE(hostbuild::RunHostScript(unixFolder + "/payload.sh", status));
    // echo ends the exit code with a line break, hence "0\n". On failure the script's log is shown
    // with the message.
    EXPECT_EQ("0\n", hostbuild::ReadBytes(status)) << hostbuild::ReadBytes(File(L"payload.log"));
    return File(L"setup-" + wideName + L".exe");
}

std::string InstanceDialogsFolder::TemplateEntry(const std::string& file) {
    // Begins with the comma that WritePayload's extraEntries needs. The entry's name is fixed
    // whatever file supplies its content.
    return ",{\"name\": \"instname-template.msi\", \"group\": 10, \"kind\": 16, \"file\": \"" + file + "\"}";
}

}  // namespace instancedialogs
