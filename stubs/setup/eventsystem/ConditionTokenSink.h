#pragma once
// What a ConditionTokenizer reports of the names it finds. Each operation
// gets the name without its prefix character; the answers are ORed into the
// tokenizer's result flag.
#include <string>

class ConditionTokenSink {
public:
    virtual ~ConditionTokenSink() = default;
    // A "$" or "?" name: a component's action or installed state.
    virtual bool OnComponent(const std::wstring& name) = 0;
    // A name without prefix: a property.
    virtual bool OnProperty(const std::wstring& name) = 0;
    // A "&" or "!" name: a feature's action or installed state.
    virtual bool OnFeature(const std::wstring& name) = 0;
    // Never called by the tokenizer ("%" names are reported nowhere).
    virtual bool OnOther(const std::wstring& name) = 0;
};
