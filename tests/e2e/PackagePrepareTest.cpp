// The real setup.exe applying TRANSFORMS: to a temporary copy of the package,
// never to the given file, with relative names found beside the package.
#include "stubs/setup/eventsystem/TransformWriter.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPackageBuilder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the setup on a package with two transforms and checks which property values reached the
// installation. The package writes its own properties to registry values, which ReadTestValue
// reads back after the run. MakeTransform gets each transform by building a second package that
// differs in one property and comparing it with the first. The given package's bytes and the list
// of TWE files in the temporary folder are recorded before the run and compared after it.
const wchar_t kRegistryKey[] = L"Software\\TwTests\\PackagePrepareTest";
const wchar_t kProductCode[] = L"{3C5E7A90-1B2D-4F46-8A0C-6E8F0A2B4C6D}";
constexpr DWORD kRunLimitMs = 120000;

std::wstring ReadTestValue(const std::wstring& name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRegistryKey, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

std::vector<char> ReadAll(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> TempCopies() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(temp) + L"TWE*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void Uninstall() {
    if (MsiQueryProductStateW(kProductCode) == INSTALLSTATE_UNKNOWN)
        return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    MsiConfigureProductW(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
}

class PackagePrepareTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = BuildFile(L"setup.exe");
        if (GetFileAttributesW(setup_.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << "setup.exe is not built";
        // The space in the folder name makes the quotes around the package path on the command
        // line necessary.
        packageFolder_ = folder_.File(L"given packages");
        // The folder has to exist before given.msi and the transforms are written into it.
        CreateDirectoryW(packageFolder_.c_str(), nullptr);
        Uninstall();
    }
    void TearDown() override {
        Uninstall();
        // This follows the uninstall, so values the removal did not take are cleared as well and
        // cannot satisfy the next run's checks.
        RegDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    }

    // The package records what the execute process sees in registry values.
    std::wstring BuildPackage(const std::wstring& path, const std::wstring& extraProperty = std::wstring(),
                              const std::wstring& extraValue = std::wstring()) {
        TestPackageBuilder builder(path);
        EXPECT_TRUE(builder.AddMinimalPackage(kProductCode));
        EXPECT_TRUE(builder.SetProperty(L"TW_LSTMSI", L"1"));
        // Each value's text is its own name in brackets, such as [PropA], which Windows Installer
        // replaces with the property's value when it writes the registry. A property that is not
        // set gives empty text, so "from a" can only appear once its transform was applied.
        for (const wchar_t* name : {L"PropA", L"PropB", L"SourceDir", L"OriginalDatabase"})
            EXPECT_TRUE(builder.AddRegistryValue(kRegistryKey, name, std::wstring(L"[") + name + L"]"));
        if (!extraProperty.empty()) {
            EXPECT_TRUE(builder.SetProperty(extraProperty, extraValue));
        }
        EXPECT_TRUE(builder.Finish());
        return path;
    }
    // The package must already be finished, since it is the base of the comparison. The changed
    // package goes to the scratch folder and only the .mst lands beside the given package, where
    // the relative name is expected to be found.
    void MakeTransform(const std::wstring& package, const std::wstring& name, const std::wstring& property,
                       const std::wstring& value) {
        const std::wstring target = BuildPackage(folder_.File(name + L".msi"), property, value);
        ASSERT_EQ(static_cast<UINT>(ERROR_SUCCESS),
                  TransformWriter::Write(package, target, packageFolder_ + L"\\" + name + L".mst", 0x3F, 0));
    }

    std::wstring setup_;
    ScratchFolder folder_;
    std::wstring packageFolder_;
};

}  // namespace

TEST_F(PackagePrepareTest, RelativeTransformsApplyToACopyThatIsRemovedAfterTheRun) {
    const std::wstring package = BuildPackage(packageFolder_ + L"\\given.msi");
    MakeTransform(package, L"a", L"PropA", L"from a");
    MakeTransform(package, L"b", L"PropB", L"from b");
    // Read after both transforms are made, so the later comparison covers the setup's run and
    // nothing before it.
    const std::vector<char> given = ReadAll(package);
    // Copies already present are part of the expected list, so leftovers from other runs do not
    // fail the test.
    const std::vector<std::wstring> copiesBefore = TempCopies();

    // The doubled semicolon leaves an empty entry between the two names. Both properties are
    // checked below, so that entry must not stop b.mst from being applied.
    const std::wstring args = L"/i \"" + package + L"\" TRANSFORMS=a.mst;;b.mst";
    // Started elsewhere: relative names must not follow the current folder.
    const ProcessResult run = RunProcess(setup_, args, kRunLimitMs, folder_.Path());
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_NE(INSTALLSTATE_UNKNOWN, MsiQueryProductStateW(kProductCode));
    EXPECT_EQ(L"from a", ReadTestValue(L"PropA"));
    EXPECT_EQ(L"from b", ReadTestValue(L"PropB"));
    // The installation works from a copy, yet SourceDir and OriginalDatabase must still name the
    // given folder and the given file.
    EXPECT_EQ(packageFolder_ + L"\\", ReadTestValue(L"SourceDir"));
    EXPECT_EQ(package, ReadTestValue(L"OriginalDatabase"));
    EXPECT_EQ(given, ReadAll(package)) << "the given package was changed";
    // The copy goes once the setup has ended.
    EXPECT_TRUE(UiDriver::WaitUntil([&] { return TempCopies() == copiesBefore; }, 30000, 200))
        << TempCopies().size() << " copies left";
}
