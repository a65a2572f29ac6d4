// The pure rules of the feature-selection model: size texts, state names,
// icons and the state menu's entries.
#include "stubs/setup/controls/FeatureSelectionModel.h"
#include "tests/support/nativeui/ForwardingDbSupport.h"
#include <gtest/gtest.h>
#include <msi.h>
#include <string>
#include <vector>

namespace {

// Unit texts that show which key was asked.
class UnitTexts : public ForwardingDbSupport {
public:
    std::wstring GetUiText(const std::wstring& key) override { return L" " + key + L"!"; }
};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

TEST(FeatureSelectionModelTest, FormatSizeKeepsKilobytesUpTo10MBAndShowsTheRemainderOver10) {
    UnitTexts db;
    const struct {
        int64_t kilobytes;
        const wchar_t* text;
    } rows[] = {
        {0, L"0 KB!"},
        {5000, L"5000 KB!"},
        {10240, L"10240 KB!"},   // not above the limit
        {10241, L"10 MB!"},      // remainder 1 KB: fraction 0
        {10250, L"10 MB!"},      // remainder 10 KB: fraction 1, dropped below 10
        {10339, L"10 MB!"},      // remainder 99 KB: fraction 9, dropped
        {10340, L"10.10 MB!"},   // remainder 100 KB: fraction 10 is the first shown
        {11776, L"11.51 MB!"},   // the remainder 512 KB / 10, not a decimal fraction
        {-11776, L"11.51 MB!"},  // the sign is dropped
        {11263, L"10.99 MB!"},   // remainder 1023 KB: capped at 99
        {1048576, L"1024 MB!"},  // 1024 MB is not above the limit
        {1049600, L"1 GB!"},     // 1025 MB: remainder 1 MB, fraction 0
        {1572864, L"1.51 GB!"},
        {2097152, L"2 GB!"},
        {INT64_C(-2147483648), L"2048 GB!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kilobytes);
        EXPECT_EQ(row.text, FeatureSelectionModel::FormatSize(row.kilobytes, &db));
    }
    EXPECT_EQ(L"11.51", FeatureSelectionModel::FormatSize(11776, nullptr));
}

TEST(FeatureSelectionModelTest, StatesNameTheirUiTextKeysAndIcons) {
    const struct {
        int state;
        const wchar_t* name;
        int icon;
    } rows[] = {
        {INSTALLSTATE_UNKNOWN, L"Absent", 4}, {INSTALLSTATE_ADVERTISED, L"Advertise", 6},
        {INSTALLSTATE_ABSENT, L"Absent", 4},  {INSTALLSTATE_LOCAL, L"Local", 0},
        {INSTALLSTATE_SOURCE, L"Network", 8}, {FeatureSelectionModel::kPartlyLocal, L"", 2},
        {INSTALLSTATE_DEFAULT, L"", 0},       {0, L"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        EXPECT_EQ(row.name, FeatureSelectionModel::StateName(row.state));
        EXPECT_EQ(row.icon, FeatureSelectionModel::IconOfState(row.state));
    }
}

TEST(FeatureSelectionModelTest, TheMenuHasAGroupPerValidStateWithTheCurrentOneChecked) {
    // Entries as "id:key*" (* checked), "-" for a separator.
    auto describe = [](int valid, int state) {
        std::wstring text;
        for (const auto& entry : FeatureSelectionModel::MenuEntries(valid, state)) {
            if (!text.empty())
                text += L" ";
            if (!entry.id) {
                text += L"-";
                continue;
            }
            text += std::to_wstring(entry.id) + L":" + entry.uiTextKey + (entry.checked ? L"*" : L"");
        }
        return text;
    };
    const struct {
        int valid;
        int state;
        const wchar_t* menu;
    } rows[] = {
        {0x8, INSTALLSTATE_LOCAL, L"30001:MenuLocal* 30002:MenuAllLocal"},
        {0x8, INSTALLSTATE_ABSENT, L"30001:MenuLocal 30002:MenuAllLocal"},
        {0xC, INSTALLSTATE_ABSENT, L"30001:MenuLocal 30002:MenuAllLocal - 30006:MenuAbsent*"},
        {0xC, INSTALLSTATE_UNKNOWN, L"30001:MenuLocal 30002:MenuAllLocal - 30006:MenuAbsent*"},
        {0x1E, INSTALLSTATE_SOURCE,
         L"30001:MenuLocal 30002:MenuAllLocal - 30003:MenuNetwork* 30004:MenuAllNetwork - 30005:MenuAdvertise - "
         L"30006:MenuAbsent"},
        {0x6, INSTALLSTATE_ADVERTISED, L"30005:MenuAdvertise* - 30006:MenuAbsent"},  // no leading separator
        {0x10, INSTALLSTATE_LOCAL, L"30003:MenuNetwork 30004:MenuAllNetwork"},
        {0x1, INSTALLSTATE_LOCAL, L""},
        {0, INSTALLSTATE_LOCAL, L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.valid);
        EXPECT_EQ(row.menu, describe(row.valid, row.state)) << Narrow(describe(row.valid, row.state));
    }
}
