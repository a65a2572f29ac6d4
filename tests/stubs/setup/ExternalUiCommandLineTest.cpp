/*
 * Feeds argument lists to the command line parser of ExternalUiManager and checks the
 * SessionSettings it leaves behind. Most tests go through Parsed, which owns the argument queue
 * together with the manager reading it, parses in its constructor and then exposes the result code
 * and the settings. Tables list accepted switches with the values they set, while bad input must
 * give kBad and keep what came before it. ResolveLogPath and GetOriginalPackageFolder are called
 * directly, without any parsing.
 */
#include "stubs/setup/ExternalUiManager.h"
#include "platform/core/PathUtil.h"
#include <gtest/gtest.h>
#include <functional>

namespace {

constexpr uint32_t kBad = 0xE0000001;
const wchar_t kGuid[] = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// The queue is declared before the manager because members are initialised in declaration order
// and the manager is built on the queue.
struct Parsed {
    std::deque<std::wstring> args;
    ExternalUiManager manager{args};
    uint32_t result = 0;
    // Parses at once but asserts nothing, so that the same helper serves the tests for rejected
    // command lines.
    explicit Parsed(std::initializer_list<const wchar_t*> list) {
        for (const wchar_t* a : list)
            args.push_back(a);
        result = manager.ParseCommandLine();
    }
    const SessionSettings& s() const { return manager.Settings(); }
};

// Folder of the running test program, against which relative log paths are expected to be
// resolved.
std::wstring ExeFolder() {
    std::wstring folder;
    PathUtil::ExtractParent(PathUtil::GetModulePath(), folder);
    return folder;
}

}  // namespace

TEST(ExternalUiCommandLineTest, ActionsAndTargets) {
    // A nullptr in extra makes an empty std::function, which the loop skips; rows use it when
    // action and targets say enough.
    struct Case {
        std::initializer_list<const wchar_t*> args;
        int32_t action;
        const wchar_t* packagePath;
        const wchar_t* productCode;
        std::function<bool(const SessionSettings&)> extra;
    };
    // A GUID after "/i", "/x" or "/n" lands in productCode and other text in packagePath; braces
    // alone do not make a GUID. "/f" puts even a GUID into packagePath. Switch names ignore case,
    // but the letter after "/j" does not: "/jU" advertises with neither flag set. Repair letters
    // are ORed together, so "/fvomus" gives 0x3C2.
    const Case cases[] = {
        {{L"/i", L"pkg.msi"}, InstallActionInstall, L"pkg.msi", L"", nullptr},
        {{L"/PACKAGE", kGuid}, InstallActionInstall, L"", kGuid, nullptr},
        {{L"/i", L"{not-a-guid}"}, InstallActionInstall, L"{not-a-guid}", L"", nullptr},
        {{L"/a", L"pkg.msi"}, InstallActionAdmin, L"pkg.msi", L"", nullptr},
        {{L"/x", kGuid}, InstallActionUninstall, L"", kGuid, nullptr},
        {{L"/Uninstall", L"pkg.msi"}, InstallActionUninstall, L"pkg.msi", L"", nullptr},
        {{L"/ju", L"pkg.msi"}, InstallActionAdvertise, L"pkg.msi", L"",
         [](const SessionSettings& s) { return s.advertisePerUser && !s.advertisePerMachine; }},
        {{L"/jm", L"pkg.msi"}, InstallActionAdvertise, L"pkg.msi", L"",
         [](const SessionSettings& s) { return !s.advertisePerUser && s.advertisePerMachine; }},
        {{L"/jU", L"pkg.msi"}, InstallActionAdvertise, L"pkg.msi", L"",
         [](const SessionSettings& s) { return !s.advertisePerUser && !s.advertisePerMachine; }},
        {{L"/fvomus", kGuid}, InstallActionRepair, kGuid, L"",
         [](const SessionSettings& s) { return s.repairModes == (0x200u | 0x2 | 0x80 | 0x40 | 0x100); }},
        {{L"/FPEDCA", L"pkg.msi"}, InstallActionRepair, L"pkg.msi", L"",
         [](const SessionSettings& s) { return s.repairModes == (0x1u | 0x4 | 0x8 | 0x10 | 0x20); }},
        {{L"/n", kGuid}, InstallActionInstall, L"", kGuid, [](const SessionSettings& s) { return s.instance; }},
        // The last action wins; targets accumulate.
        {{L"/i", L"pkg.msi", L"/x", kGuid}, InstallActionUninstall, L"pkg.msi", kGuid, nullptr},
    };
    for (const Case& c : cases) {
        Parsed p(c.args);
        std::wstring first = *c.args.begin();
        EXPECT_EQ(0u, p.result) << first;
        EXPECT_EQ(c.action, p.s().action) << first;
        EXPECT_EQ(c.packagePath, p.s().packagePath) << first;
        EXPECT_EQ(c.productCode, p.s().productCode) << first;
        if (c.extra)
            EXPECT_TRUE(c.extra(p.s())) << first;
    }
}

TEST(ExternalUiCommandLineTest, UiLevels) {
    struct Case { const wchar_t* option; int32_t level; };
    // The letter picks the base level (n or none 2, b 3, r 4, f 5) and suffixes add bits: "+"
    // 0x80, "-" 0x40, "!" 0x20, in either order. "/qb+!" is therefore 3 | 0x80 | 0x20 = 0xA3.
    // "/qf" carries 0x80 without a suffix.
    const Case cases[] = {
        {L"/qn", 2},      {L"/q", 2},       {L"/QB", 3},     {L"/qb!", 0x23},  {L"/qr", 4},
        {L"/qf", 0x85},   {L"/qn+", 0x82},  {L"/qb+", 0x83}, {L"/qb+!", 0xA3}, {L"/qb!+", 0xA3},
        {L"/qb-", 0x43},  {L"/qb-!", 0x63}, {L"/qb!-", 0x63},
    };
    for (const Case& c : cases) {
        Parsed p({c.option});
        EXPECT_EQ(0u, p.result) << c.option;
        EXPECT_EQ(c.level, p.s().uiLevel) << c.option;
    }
    // Without a "/q" switch the level is plain 5, which differs from the 0x85 of "/qf".
    Parsed none({L"/i", L"x.msi"});
    EXPECT_EQ(5, none.s().uiLevel);
    // "-" is accepted after "/qb" but makes "/qn" a bad command line.
    EXPECT_EQ(kBad, Parsed({L"/qn-"}).result);
}

TEST(ExternalUiCommandLineTest, SwitchesLoggingAndTransforms) {
    // The three restart switches contradict each other on purpose: the parser records a flag for
    // each and leaves the choice to others.
    Parsed p({L"/quiet", L"/PASSIVE", L"/norestart", L"/forcerestart", L"/promptrestart", L"/uithread",
              L"/No_Ini", L"/t", L"a.mst;;b.mst", L"/t", L"c.mst", L"/L*V", L"D:\\x.log", L"/lie+", L"\\\\srv\\share\\y.log"});
    ASSERT_EQ(0u, p.result);
    const SessionSettings& s = p.s();
    EXPECT_TRUE(s.quiet && s.passive && s.noRestart && s.forceRestart && s.promptRestart && s.uiThread && s.noIni);
    // "a.mst;;b.mst" splits into three entries, the empty one included, and the second "/t"
    // appends to the list instead of replacing it.
    EXPECT_EQ((std::list<std::wstring>{L"a.mst", L"", L"b.mst", L"c.mst"}), s.transforms);
    // Letters accumulate over several "/l" switches; the last path wins.
    EXPECT_EQ(0x4000u | 0x400 | 0x1 | 0x4 | 0x1000, s.logModes);
    EXPECT_EQ(L"\\\\srv\\share\\y.log", s.logFile);

    // "/log" sets the file alone; the mode bits stay 0.
    Parsed log({L"/log", L"D:\\x.log"});
    EXPECT_EQ(0u, log.s().logModes);
    EXPECT_EQ(L"D:\\x.log", log.s().logFile);
}

TEST(ExternalUiCommandLineTest, ResolveLogPath) {
    struct Case { std::wstring in; std::wstring out; };
    // Drive and UNC paths come back unchanged and relative ones go under the program's folder. The
    // last path has 3 + 260 + 4 = 267 characters, more than MAX_PATH, and so gets the long path
    // prefix.
    const Case cases[] = {
        {L"D:\\x.log", L"D:\\x.log"},
        {L"\\\\server\\share\\x.log", L"\\\\server\\share\\x.log"},
        {L"logs\\run.log", ExeFolder() + L"\\logs\\run.log"},
        {L"run.log", ExeFolder() + L"\\run.log"},
        {L"D:\\" + std::wstring(260, L'a') + L".log", L"\\\\?\\D:\\" + std::wstring(260, L'a') + L".log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, ResolveLogPath(c.in)) << c.in.substr(0, 40);
}

TEST(ExternalUiCommandLineTest, PropertyAssignments) {
    Parsed p({L"Prop=a=b", L"=x", L"installdir=C:\\My Dir", L"PROP=second"});
    ASSERT_EQ(0u, p.result);
    // Both spellings of the name end up as PROP, so the later assignment replaces the value of the
    // earlier one.
    EXPECT_EQ(L"second", p.s().GetProperty(L"PROP"));
    EXPECT_EQ(L"x", p.s().GetProperty(L""));
    EXPECT_EQ(L"C:\\My Dir", p.s().GetProperty(L"INSTALLDIR"));
    // Names are upper-cased when parsed but not when looked up, so the spelling used on the
    // command line finds nothing.
    EXPECT_EQ(L"", p.s().GetProperty(L"installdir"));
    EXPECT_FALSE(p.s().HasClientProcessId());
    EXPECT_TRUE(Parsed({L"CLIENTPROCESSID=42"}).s().HasClientProcessId());
    // An id without a value counts as no id.
    EXPECT_FALSE(Parsed({L"CLIENTPROCESSID="}).s().HasClientProcessId());
}

TEST(ExternalUiCommandLineTest, BadCommandLinesKeepWhatWasParsed) {
    struct Case { std::initializer_list<const wchar_t*> args; };
    // Covers an empty list, switches whose operand is missing, "/J" without its letter, unknown
    // switches and a bare file name, which is neither a switch nor a property.
    const Case bad[] = {
        {{}}, {{L"/J", L"pkg.msi"}}, {{L"/i"}}, {{L"/x"}}, {{L"/a"}}, {{L"/n"}}, {{L"/t"}}, {{L"/ju"}},
        {{L"/log"}}, {{L"/l*v"}}, {{L"/fa"}}, {{L"/unknown"}}, {{L"pkg.msi"}}, {{L"/exenoui"}},
    };
    for (const Case& c : bad)
        EXPECT_EQ(kBad, Parsed(c.args).result) << (c.args.size() ? *c.args.begin() : L"(empty)");

    // Parsing stops at "/bogus": the package and level 2 stay, and the "/quiet" behind it is never
    // reached.
    Parsed partial({L"/i", L"pkg.msi", L"/qn", L"/bogus", L"/quiet"});
    EXPECT_EQ(kBad, partial.result);
    EXPECT_EQ(L"pkg.msi", partial.s().packagePath);
    EXPECT_EQ(2, partial.s().uiLevel);
    EXPECT_FALSE(partial.s().quiet);
}

TEST(ExternalUiCommandLineTest, OriginalPackageFolder) {
    SessionSettings s;
    s.packagePath = L"C:\\Temp\\copy\\pkg.msi";
    EXPECT_EQ(L"C:\\Temp\\copy", s.GetOriginalPackageFolder());
    // Once set, the original path takes precedence over packagePath, and its long path prefix is
    // dropped from the folder.
    s.originalPackagePath = L"\\\\?\\D:\\Media\\pkg.msi";
    EXPECT_EQ(L"D:\\Media", s.GetOriginalPackageFolder());
}
