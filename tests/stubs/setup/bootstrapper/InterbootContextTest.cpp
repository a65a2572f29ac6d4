/*
 * Exercises a store that keeps named texts and integers as values of a registry key below
 * HKEY_CURRENT_USER. The fixture redirects that root to a scratch key, so the store under test and
 * the raw registry helpers work on the same private data. Tests write through the store or past
 * it, read back through the store, and compare both the result code and the output. The last test
 * follows the key over several store lifetimes, because destroying a store runs its close callback
 * and may delete the key.
 */
#include "stubs/setup/bootstrapper/InterbootContext.h"

#include <gtest/gtest.h>
#include <climits>
#include <map>
#include <string>

#include "tests/support/ScratchRegistryKey.h"

namespace {

// HKEY_CURRENT_USER points into a scratch key for each test.
class InterbootContextTest : public testing::Test {
protected:
    // Opens the key without creating it, so asking does not change the answer a later check gets.
    bool KeyExists(const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // Writes past the store, so texts that SetInt would not produce, such as "12a", can be given
    // to GetInt. The key is created when missing, and the size counts the terminating null as
    // REG_SZ data requires.
    void WriteRaw(const char* name, const char* text) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "InterbootContext", &key));
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
        RegCloseKey(key);
    }

    // Must stay declared before override_, whose initializer reads scratch_.Get(). Reverse
    // destruction then ends the redirection before the scratch key goes away.
    ScratchRegistryKey scratch_;
    PredefinedKeyOverride override_{HKEY_CURRENT_USER, scratch_.Get()};
};

TEST_F(InterbootContextTest, ExistingValueIsKeptUntilDeleted) {
    InterbootContext store;
    EXPECT_EQ(kInterbootOk, store.SetString("Prereq", "first"));
    EXPECT_EQ(kInterbootExists, store.SetString("Prereq", "second"));
    std::string text;
    EXPECT_EQ(kInterbootOk, store.GetString("Prereq", &text));
    EXPECT_EQ("first", text);

    EXPECT_EQ(kInterbootOk, store.DeleteValue("Prereq"));
    EXPECT_EQ(kInterbootFailed, store.DeleteValue("Prereq"));
    EXPECT_EQ(kInterbootOk, store.SetString("Prereq", "second"));
    EXPECT_EQ(kInterbootOk, store.GetString("Prereq", &text));
    EXPECT_EQ("second", text);

    // A failed read also clears the output: text still held "second" from the read above.
    EXPECT_EQ(kInterbootFailed, store.GetString("Missing", &text));
    EXPECT_EQ("", text);
}

TEST_F(InterbootContextTest, LongTextNeedsTheSecondQuery) {
    InterbootContext store;
    // The distinct tail makes a cut or wrongly joined result visible, which a run of equal
    // characters could hide.
    std::string longText(1000, 'x');
    longText += "end";
    ASSERT_EQ(kInterbootOk, store.SetString("Long", longText.c_str()));
    std::string text;
    EXPECT_EQ(kInterbootOk, store.GetString("Long", &text));
    EXPECT_EQ(longText, text);
}

TEST_F(InterbootContextTest, IntegersAreDecimalText) {
    struct Row {
        const char* stored;  // null: no value
        int result;
        int value;
    };
    const Row rows[] = {
        {"12", kInterbootOk, 12},         {"-5", kInterbootOk, -5},      {"12a", kInterbootNotNumber, 99},
        {" 12", kInterbootNotNumber, 99}, {"-", kInterbootNotNumber, 99}, {"", kInterbootOk, 0},
        {nullptr, kInterbootOk, 0},
    };
    InterbootContext store;
    for (const Row& row : rows) {
        // Removes the previous row's value so that the null row really finds nothing. The result
        // is ignored because there may be nothing to delete.
        store.DeleteValue("N");
        if (row.stored)
            WriteRaw("N", row.stored);
        // 99 marks an untouched output: rejected text must leave it alone, while a missing or
        // empty value must overwrite it with 0.
        int value = 99;
        EXPECT_EQ(row.result, store.GetInt("N", &value)) << (row.stored ? row.stored : "(missing)");
        EXPECT_EQ(row.value, value) << (row.stored ? row.stored : "(missing)");
    }

    store.DeleteValue("N");
    EXPECT_EQ(kInterbootOk, store.SetInt("N", -5));
    std::string text;
    store.GetString("N", &text);
    EXPECT_EQ("-5", text);
    // INT_MIN has no positive counterpart in int, so parsing the digits as a positive int and
    // negating afterwards would overflow.
    EXPECT_EQ(kInterbootOk, store.SetInt("Min", INT_MIN));
    int value = 0;
    EXPECT_EQ(kInterbootOk, store.GetInt("Min", &value));
    EXPECT_EQ(INT_MIN, value);
}

TEST_F(InterbootContextTest, WalkVisitsEveryValue) {
    InterbootContext store;
    EXPECT_TRUE(store.Begin() == store.End()) << "no key yet";
    int visited = 0;
    for (auto it = store.Begin(), end = store.End(); it != end; ++it)
        ++visited;
    EXPECT_EQ(0, visited);

    store.SetInt("A", 1);
    store.SetString("B", "two");
    store.SetInt("C", 3);
    // A map makes the comparison independent of the order in which the registry lists the values.
    std::map<std::string, std::string> seen;
    for (auto it = store.Begin(), end = store.End(); it != end; ++it)
        seen.insert(*it);
    EXPECT_EQ((std::map<std::string, std::string>{{"A", "1"}, {"B", "two"}, {"C", "3"}}), seen);
    EXPECT_EQ(3, store.End().Index());
    EXPECT_FALSE(store.Begin().Equals(InterbootContext::Iterator("Other", 0))) << "key paths differ";
}

struct CloseRecord {
    int calls = 0;
    std::string seen;
};

void RecordOnClose(InterbootContext& store, void* context) {
    auto* record = static_cast<CloseRecord*>(context);
    ++record->calls;
    store.GetString("State", &record->seen);
}

TEST_F(InterbootContextTest, ValuesSurviveTheStoreUnlessTheKeyIsDeletedOnClose) {
    CloseRecord record;
    {
        // Reboot pending: the step leaves the key in place.
        InterbootContext store("InterbootContext", &RecordOnClose, &record, true);
        store.SetInt("State", 3);
        // Overrides the true given to the constructor. The end of the block destroys the store,
        // which runs the callback and leaves the key.
        store.SetDeleteKeyOnClose(false);
    }
    EXPECT_EQ(1, record.calls);
    EXPECT_EQ("3", record.seen);
    ASSERT_TRUE(KeyExists("InterbootContext"));
    {
        // The run after the restart reads it back and ends normally.
        InterbootContext store("InterbootContext", &RecordOnClose, &record, true);
        int state = 0;
        EXPECT_EQ(kInterbootOk, store.GetInt("State", &state));
        EXPECT_EQ(3, state);
    }
    EXPECT_EQ(2, record.calls);
    EXPECT_FALSE(KeyExists("InterbootContext"));

    {
        // Without a close context the callback is not called.
        InterbootContext store("InterbootContext", &RecordOnClose, nullptr, true);
        // Creates the key again, so its absence afterwards shows that deletion does not depend on
        // the callback having run.
        store.SetInt("State", 1);
    }
    EXPECT_EQ(2, record.calls);
    EXPECT_FALSE(KeyExists("InterbootContext"));
}

}  // namespace
