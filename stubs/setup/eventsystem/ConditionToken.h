#pragma once
// One token of an installer condition, as ConditionTokenizer finds it.
#include <string>

// What a token is. The values are fixed: callers compare them as numbers.
namespace ConditionTokenKinds {
enum : int {
    OpenParenthesis = 0,     // "("
    CloseParenthesis = 1,    // ")"
    Equal = 2,               // "="
    EqualNoCase = 3,         // "~="
    Less = 4,                // "<"
    LessNoCase = 5,          // "~<"
    LessEqual = 6,           // "<="
    LessEqualNoCase = 7,     // "~<="
    NotEqual = 8,            // "<>"
    NotEqualNoCase = 9,      // "~<>"
    StartsWith = 10,         // "<<"
    StartsWithNoCase = 11,   // "~<<"
    Greater = 12,            // ">"
    GreaterNoCase = 13,      // "~>"
    GreaterEqual = 14,       // ">="
    GreaterEqualNoCase = 15, // "~>="
    EndsWith = 16,           // ">>"
    EndsWithNoCase = 17,     // "~>>"
    Contains = 18,           // "><"
    ContainsNoCase = 19,     // "~><"
    Name = 20,               // the name without its prefix character
    QuotedString = 21,       // the characters between the double quotes
    Number = 22,             // a digit followed by letters and digits
    // White space; a "~" that starts no operator; a string without its
    // closing quote (the text then begins with the double quote).
    Filler = 23,
    // "Not", "And", "Or", "Xor", "Eqv", "Imp" in any letter case, or any
    // other single printable character.
    Keyword = 24,
};
}  // namespace ConditionTokenKinds

// The prefix character of a name token; other tokens have NoPrefix.
namespace ConditionTokenPrefixes {
enum : int {
    NoPrefix = 0,
    EnvironmentPrefix = 1,        // "%"
    ComponentActionPrefix = 2,    // "$"
    ComponentInstalledPrefix = 3, // "?"
    FeatureActionPrefix = 4,      // "&"
    FeatureInstalledPrefix = 5,   // "!"
};
}  // namespace ConditionTokenPrefixes

struct ConditionToken {
    int kind;
    int prefix;
    std::wstring text;

    // A name token without prefix whose text equals name exactly.
    bool IsPropertyName(const std::wstring& name) const {
        return kind == ConditionTokenKinds::Name && prefix == ConditionTokenPrefixes::NoPrefix && text == name;
    }
};
