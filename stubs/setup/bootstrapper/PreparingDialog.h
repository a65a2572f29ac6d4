#pragma once
// The setup's "Preparing..." window.
class PreparingDialog {
public:
    PreparingDialog() = default;
    PreparingDialog(const PreparingDialog&) = delete;
    PreparingDialog& operator=(const PreparingDialog&) = delete;
};
