#pragma once

// Decides, for a launch with reboot mode 2, whether a restart is needed.
class IRebootDecider {
public:
    virtual ~IRebootDecider() = default;
    // True when the restart is needed for rebootValue.
    virtual bool IsRebootNeeded(int rebootValue) = 0;
};
