/*
 * Checks two steps in passing arguments to a child process on one command line: the quoting of
 * each argument, and the cut made when the line grows too long. The first test encodes arguments
 * and feeds them to SplitCommandLine, so the quoting is judged by what the receiving side reads.
 * The second builds lists around a CLIENTPROCESSID argument, lets HoldBackArguments change them in
 * place and checks that the kept and held-back parts still add up to the original.
 */
#include "stubs/setup/eventsystem/ChildCommandLine.h"

#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>

#include "platform/core/CommandLine.h"

namespace {

// Every argument comes back unchanged from the child's split, also side by
// side with the others on one line.
TEST(ChildCommandLineTest, ArgumentsSplitBackUnchanged) {
    const std::vector<std::wstring> arguments = {
        L"/i",
        L"C:\\my packages\\run.msi",
        L"PLAIN=x",
        L"BLANKS=two words",
        L"QUOTES=say \"hi\"",
        L"\"quoted\"",
        L"EMPTY=",
        L"TRAILING=C:\\a b\\",
        L"DOUBLE=C:\\dir\\\\",
        L"C:\\plain\\\\",
        L"=starts with equals",
        L"two \"quotes\" here",
        L"",
    };
    std::vector<std::wstring> encoded;
    for (const std::wstring& argument : arguments) {
        encoded.push_back(EncodeChildArgument(argument));
        std::deque<std::wstring> one;
        EXPECT_TRUE(SplitCommandLine(encoded.back(), one)) << encoded.back();
        // Must stop here on a wrong count, as front() on an empty deque is undefined. The empty
        // argument also has to come back as one element, not vanish.
        ASSERT_EQ(1u, one.size()) << encoded.back();
        EXPECT_EQ(argument, one.front()) << encoded.back();
    }
    std::deque<std::wstring> all;
    EXPECT_TRUE(SplitCommandLine(JoinChildArguments(encoded), all));
    EXPECT_EQ(arguments, std::vector<std::wstring>(all.begin(), all.end()));

    // The round trip accepts any quoting that splits back, so the exact form is pinned here: no
    // quotes without need, and only the value after the equals sign is quoted.
    EXPECT_EQ(L"PLAIN=x", EncodeChildArgument(L"PLAIN=x"));
    EXPECT_EQ(L"BLANKS=\"two words\"", EncodeChildArgument(L"BLANKS=two words"));
}

// Neighbouring fillers get different letters, so a swapped or lost argument shows up when lists
// are compared.
std::vector<std::wstring> Arguments(size_t count, size_t length, size_t clientAt) {
    std::vector<std::wstring> list;
    for (size_t i = 0; i < count; ++i)
        list.push_back(i == clientAt ? L"CLIENTPROCESSID=42" : std::wstring(length, static_cast<wchar_t>(L'a' + i % 26)));
    return list;
}

TEST(ChildCommandLineTest, HoldsBackWhatFollowsClientProcessIdOnceTheLimitIsPassed) {
    struct Case {
        const char* label;
        size_t count, length, clientAt;
        size_t keptBeforeMarker;  // arguments kept up to CLIENTPROCESSID; 0: the list stays whole
    };
    const Case cases[] = {
        // Each argument counts its length plus 3: 9 x 100 + 21 fits.
        {"fits", 10, 97, 1, 0},
        {"held back after the id", 12, 97, 1, 2},
        {"too long before the id", 20, 97, 15, 0},
        // 10 x 101 + 21 passes the limit at the id.
        {"id is the last argument", 11, 98, 10, 0},
        {"limit passed by the id itself", 12, 98, 10, 11},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> list = Arguments(c.count, c.length, c.clientAt);
        const std::vector<std::wstring> original = list;
        // The old entry must be gone afterwards in both outcomes, whether or not anything is held
        // back.
        std::vector<std::wstring> heldBack = {L"stale"};
        HoldBackArguments(list, heldBack);
        if (c.keptBeforeMarker == 0) {
            EXPECT_EQ(original, list) << c.label;
            EXPECT_TRUE(heldBack.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(c.keptBeforeMarker + 1, list.size()) << c.label;
        EXPECT_EQ(L"CLIENTPROCESSID=42", list[c.keptBeforeMarker - 1]) << c.label;
        EXPECT_EQ(L"TW_MORE_CMD_LINE=1", list.back()) << c.label;
        // Without the marker at the end, the kept part followed by the held-back part must equal
        // the original. For 12 arguments with the id at index 1, that is 2 kept and 10 held back.
        std::vector<std::wstring> joined(list.begin(), list.end() - 1);
        joined.insert(joined.end(), heldBack.begin(), heldBack.end());
        EXPECT_EQ(original, joined) << c.label;
    }
}

}  // namespace
