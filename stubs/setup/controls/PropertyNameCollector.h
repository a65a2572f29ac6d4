#pragma once
// Collects the plain property names of an installer condition, in the order
// the condition tokenizer finds them; component and feature references are
// left out.
#include "stubs/setup/eventsystem/ConditionTokenSink.h"
#include <string>
#include <vector>

class PropertyNameCollector : public ConditionTokenSink {
public:
    // The property names of condition, repeats kept.
    static std::vector<std::wstring> Collect(const std::wstring& condition);

    bool OnComponent(const std::wstring&) override { return false; }
    bool OnProperty(const std::wstring& name) override;
    bool OnFeature(const std::wstring&) override { return false; }
    bool OnOther(const std::wstring&) override { return false; }

    const std::vector<std::wstring>& GetNames() const { return names_; }

private:
    std::vector<std::wstring> names_;
};
