#pragma once
// The setup's own command line: its switches at the front, read through a
// fixed option table, and the msiexec part (everything after them) kept as
// text for the installation.
#include "platform/core/RcString.h"
#include <cstdint>
#include <vector>

// What each switch of the setup asks for. 15 is retired.
enum SetupOptionId : int32_t {
    kOptHelp = 1,
    kOptExtract = 2,
    kOptOriginalPath = 3,
    kOptExtractLzma = 4,
    kOptDeleteLzma = 5,
    kOptNoUi = 6,
    kOptBasicUi = 7,
    kOptFullUi = 8,
    kOptLanguage = 9,
    kOptListLanguages = 10,
    kOptLog = 11,
    kOptGroupsExtract = 12,
    kOptCallbackId = 13,
    kOptOut = 14,
    kOptProxyUserName = 16,
    kOptProxyPassword = 17,
    kOptNoUpdates = 18,
    kOptAesPassword = 19,
    kOptPrereqs = 20,
    kOptNoPrereqs = 21,
    kOptNewInstance = 22,
    kOptUpgradeInstance = 23,
    kOptSelectInstance = 24,
    kOptInstanceName = 25,
    kOptForceCleanup = 26,
};

// One row of the option table.
struct CommandLineOptionDef {
    const wchar_t* name;  // with its leading "/", matched without regard to case
    int valueKind;        // 0 none, 1 text, 2 number (differ only when rebuilt)
    SetupOptionId optionId;
    bool valueOptional;
    bool stopsParsing;  // option parsing ends right after this switch
};

struct ParsedOption {
    int32_t optionId;
    RcString value;  // empty when the switch takes none or its optional value is missing
};

class CommandLineOptions {
public:
    CommandLineOptions() = default;

    // The option table, in matching order, and its row count.
    static const CommandLineOptionDef* GetOptionTable(size_t* count);

    // Replaces the list and the msiexec part by what text holds. Never fails:
    // the first token that is not a known switch (or a switch whose required
    // value is missing) starts the msiexec part, which is trimmed at both ends.
    // A value given in double quotes has its doubled quotes reduced to one
    // and counts as a value even when it begins with "/".
    void ParseCommandLine(const wchar_t* text);

    // The first record with the id, or null when the option was not given.
    const ParsedOption* FindOption(int32_t optionId) const;
    bool HasOption(int32_t optionId) const { return FindOption(optionId) != nullptr; }
    // The value of the first record with the id; empty when absent.
    RcString GetOptionValue(int32_t optionId) const;

    // Replaces the value of the first record with the id, or appends a record.
    void SetOption(int32_t optionId, const RcString& value);

    // The options of the list, each as its name, a blank, its value and a
    // blank, followed by the msiexec part (without the internal properties
    // when stripInternalProperties). Text values, and any value holding a
    // quote or a blank, are written in double quotes with inner quotes
    // doubled; an empty optional value is written as "" so that a rebuilt
    // line parses back to the same list.
    RcString RebuildCommandLine(bool stripInternalProperties) const;
    // RebuildCommandLine without the password switches ("/password",
    // "/proxypassword", "/aespassword") and their values: for every command
    // line that is stored or handed to the installation.
    RcString RebuildCommandLineWithoutSecrets(bool stripInternalProperties) const;

    // True for the options whose values are passwords.
    static bool IsSecretOption(int32_t optionId);
    // text with the value after every password switch (any letter case,
    // value after a blank or ":", quoted or not) replaced by "***"; the rest
    // is kept character for character. For command lines that are logged.
    static RcString MaskSecretValues(const RcString& text);

    // Removes every NAME=VALUE assignment of a property the setup sets itself
    // (TW_RESUME, ADDLOCAL, REMOVE, ALLUSERS ... compared exactly), with the
    // blanks after it; the rest keeps its order. Trailing blanks are dropped.
    static RcString StripInternalProperties(const RcString& msiexecPart);

    const std::vector<ParsedOption>& GetOptions() const { return options_; }
    const RcString& GetMsiexecPart() const { return msiexecPart_; }

private:
    RcString Rebuild(bool stripInternalProperties, bool withSecrets) const;

    std::vector<ParsedOption> options_;
    RcString msiexecPart_;
};
