#pragma once
// What the prerequisite search asks of the system that tests must replace:
// the fixed drives that a bare file name is looked for on (under Wine Z: is
// the whole Unix tree).
#include <string>
#include <vector>

struct PrerequisiteSearchSeams {
    // The roots ("C:\") of the local fixed drives, in the system's order.
    std::vector<std::wstring> (*fixedDriveRoots)();
};
PrerequisiteSearchSeams& GetPrerequisiteSearchSeams();
PrerequisiteSearchSeams RealPrerequisiteSearchSeams();

class ScopedPrerequisiteSearchSeams {
public:
    explicit ScopedPrerequisiteSearchSeams(const PrerequisiteSearchSeams& seams)
        : saved_(GetPrerequisiteSearchSeams()) {
        GetPrerequisiteSearchSeams() = seams;
    }
    ~ScopedPrerequisiteSearchSeams() { GetPrerequisiteSearchSeams() = saved_; }
    ScopedPrerequisiteSearchSeams(const ScopedPrerequisiteSearchSeams&) = delete;
    ScopedPrerequisiteSearchSeams& operator=(const ScopedPrerequisiteSearchSeams&) = delete;

private:
    PrerequisiteSearchSeams saved_;
};
