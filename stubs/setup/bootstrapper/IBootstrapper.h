#pragma once
// The face of the setup application that the installer session uses to read
// the setup's settings and to run its steps.
class IBootstrapper {
public:
    virtual ~IBootstrapper() = default;
};
