#pragma once
// Splits a Windows Installer condition into tokens, in one pass when it is
// constructed, and reports every name to an optional sink. It only reads:
// evaluating the condition stays with Windows Installer. Pure: no I/O.
#include "stubs/setup/eventsystem/ConditionToken.h"
#include <string>
#include <vector>

class ConditionTokenSink;

class ConditionTokenizer {
public:
    // Scans the whole condition; sink (not owned) may be null.
    ConditionTokenizer(ConditionTokenSink* sink, const std::wstring& condition);

    // The OR of every answer of the sink; 0 when it was never called.
    int GetResult() const { return result_; }
    // The tokens in the order found; none for an empty condition.
    const std::vector<ConditionToken>& GetTokens() const { return tokens_; }
    // True when some token is the property name (no prefix) name, exactly.
    bool HasPropertyName(const std::wstring& name) const;

private:
    // Appends the end mark U+0001 and reads every token; always true.
    bool Scan();
    void Add(int kind, std::wstring text = std::wstring(), int prefix = 0);
    size_t ScanTilde(size_t at);
    size_t ScanName(size_t at);
    void Report(const ConditionToken& token);

    int result_ = 0;
    std::wstring text_;
    ConditionTokenSink* sink_;
    std::vector<ConditionToken> tokens_;
};
